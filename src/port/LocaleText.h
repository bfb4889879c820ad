#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace orvane {

// The heart's texts are 8-bit, in the encoding of the user's locale (the
// system's ANSI code page on Windows): what the C library's date and time and
// the system's messages are written in. These convert them where they meet Qt.
QString FromAnsi(std::string_view text);
std::string ToAnsi(const QString &text);

} // namespace orvane
