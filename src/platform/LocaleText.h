#pragma once

#include "platform/AnsiText.h"

#include <QString>

namespace orvane {

// Where the heart's 8-bit texts meet Qt's.
inline QString FromAnsi(std::string_view text) {
  const std::string utf8 = AnsiToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToAnsi(const QString &text) { return Utf8ToAnsi(text.toStdString()); }

} // namespace orvane
