/*
 * Puts text on the desktop clipboard, then reads it back, since Qt's setText returns nothing that
 * would tell of a failure.
 */
#include "ui/QtClipboard.h"

#include "platform/LocaleText.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace orvane {

void TQtClipboard::SetText(const std::string &text) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QString plain = FromAnsi(text);
  if (!clipboard)
    throw std::runtime_error("Cannot open clipboard");
  clipboard->setText(plain); // replaces every earlier format
  if (clipboard->text() != plain)
    throw std::runtime_error("Cannot open clipboard");
}

} // namespace orvane
