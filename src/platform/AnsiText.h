#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The heart's texts are 8-bit, in the encoding of the user's locale (the
// system's ANSI code page on Windows): what the C library's date and time and
// the system's messages are written in. These convert them to and from UTF-8;
// a character that does not convert becomes U+FFFD on the way in and "?" on
// the way out, and the rest still goes through.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

} // namespace orvane
