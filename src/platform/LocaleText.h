#pragma once

#include "platform/AnsiText.h"
#include "text/AsciiText.h"

#include <QString>

namespace orvane {

// Where the heart's 8-bit texts meet Qt's.
inline QString FromAnsi(std::string_view text) {
  // Every code page agrees on ASCII, and readings are ASCII: no conversion, no copy.
  if (IsAscii(text))
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  const std::string utf8 = AnsiToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToAnsi(const QString &text) { return Utf8ToAnsi(text.toStdString()); }

} // namespace orvane
