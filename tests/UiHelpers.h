#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace orvane::test {

// Runs act on the next modal window once it is up; a modal exec() would
// otherwise block the test. Delete the returned watcher to call it off.
inline QPointer<QTimer> OnNextModal(std::function<void(QWidget *)> act) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget *modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
  return timer;
}

struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  int shown = 0;
};

// Records the next message box and presses its OK button.
inline void AcceptNextBox(BoxSeen &seen) {
  OnNextModal([&seen](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box) {
      static_cast<QDialog *>(modal)->reject();
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    ++seen.shown;
    box->button(QMessageBox::Ok)->click();
  });
}

} // namespace orvane::test
