#pragma once

#include "settings/WindowSettings.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace orvane {

// Title of the standard error box: the program file's name without its
// extension, first character kept, the rest in lower case.
QString ErrorBoxTitle(const QString &programBaseName);
// The error text followed by a full stop, unless it is empty or already ends
// in a character at or below ".".
QString WithFullStop(const std::string &text);

// A stop box with one OK button whose text can be selected and copied
// (Ctrl+C copies the selection, or the whole text when nothing is selected).
class TErrorBox : public QMessageBox {
  Q_OBJECT
public:
  TErrorBox(const QString &title, const QString &text, QWidget *parent);

protected:
  void keyPressEvent(QKeyEvent *event) override;
};

// The box every unhandled error ends in: stop icon, one OK button.
void ShowStandardError(QWidget *parent, const std::string &text);
// Runs a handler; an error it raises is shown in the standard error box.
void Guarded(QWidget *parent, const std::function<void()> &handler);

// The tool's own "Error" box (stop icon, one OK button).
class TErrorMessageBox {
public:
  explicit TErrorMessageBox(QWidget *parent) : Parent(parent) {}
  void ShowError(const std::string &text);
  // For whoever tells of a problem that does not stop the work.
  TReport Reporter() {
    return [this](const std::string &text) { ShowError(text); };
  }

private:
  QWidget *Parent;
};

} // namespace orvane
