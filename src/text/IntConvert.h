#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Text to 32-bit integer: leading blanks, one sign, then hexadecimal after
// "$", "x" or "0x", otherwise decimal digits only, and nothing after them.
// Hexadecimal takes up to 32 bits (so $FFFFFFFF is -1); decimal must fit a
// signed 32-bit integer.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);
// The error a failed conversion of the text gives: "'12px' is not a valid integer value".
std::string NotAnIntegerMessage(std::string_view text);

} // namespace orvane
