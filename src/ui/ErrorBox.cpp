#include "ui/ErrorBox.h"

#include "port/LocaleText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

namespace orvane {

QString ErrorBoxTitle(const QString &programBaseName) {
  if (programBaseName.isEmpty())
    return programBaseName;
  return programBaseName.left(1) + programBaseName.mid(1).toLower();
}

QString WithFullStop(const std::string &text) {
  QString message = FromAnsi(text);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
    message += '.';
  return message;
}

void ShowStandardError(QWidget *parent, const std::string &text) {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  QMessageBox box(QMessageBox::Critical, ErrorBoxTitle(program), WithFullStop(text), QMessageBox::Ok, parent);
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
  QMessageBox box(QMessageBox::Critical, "Error", FromAnsi(text), QMessageBox::Ok, Parent);
  box.exec();
}

} // namespace orvane
