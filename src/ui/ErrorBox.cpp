/*
 * Shows errors in a modal box whose text can be copied. Guarded runs a handler and hands the text
 * of a caught exception to ShowStandardError, which titles the box after the program file and ends
 * the text with a full stop. TErrorMessageBox uses the same box with a fixed title and the text as
 * given.
 */
#include "ui/ErrorBox.h"

#include "platform/LocaleText.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>

#include <exception>

namespace orvane {

QString ErrorBoxTitle(const QString &programBaseName) {
  if (programBaseName.isEmpty())
    return programBaseName;
  // "METER" gives "Meter", and "myTool" gives "mytool".
  return programBaseName.left(1) + programBaseName.mid(1).toLower();
}

QString WithFullStop(const std::string &text) {
  QString message = FromAnsi(text);
  // The cast makes bytes from 0x80 up count as above "."; where char is signed they would compare
  // as negative.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
    message += '.';
  return message;
}

TErrorBox::TErrorBox(const QString &title, const QString &text, QWidget *parent)
    : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent) {
  // People copy an error's text to report it.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TErrorBox::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::Copy)) {
    // Qt's own object name for the text label; if it is not found, the whole text is copied.
    const auto *label = findChild<QLabel *>("qt_msgbox_label");
    QGuiApplication::clipboard()->setText(label && label->hasSelectedText() ? label->selectedText() : text());
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

void ShowStandardError(QWidget *parent, const std::string &text) {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  TErrorBox box(ErrorBoxTitle(program), WithFullStop(text), parent);
  box.exec();
}

void Guarded(QWidget *parent, const std::function<void()> &handler) {
  try {
    handler();
  } catch (const std::exception &e) {
    ShowStandardError(parent, e.what());
  }
}

void TErrorMessageBox::ShowError(const std::string &text) {
  TErrorBox box("Error", FromAnsi(text), Parent);
  box.exec();
}

} // namespace orvane
