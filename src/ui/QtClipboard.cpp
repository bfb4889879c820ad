#include "ui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace orvane {

void TQtClipboard::SetText(const std::string &text) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QString plain = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (!clipboard)
    throw std::runtime_error("Cannot open clipboard");
  clipboard->setText(plain); // replaces every earlier format
  if (clipboard->text() != plain)
    throw std::runtime_error("Cannot open clipboard");
}

} // namespace orvane
