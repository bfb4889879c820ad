/*
 * Converts text to a 32-bit integer by collecting an unsigned 64-bit magnitude and applying the
 * sign at the end. Text that breaks a rule gives no value, which StrToIntDef turns into its
 * default.
 */
#include "text/IntConvert.h"

namespace orvane {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Blanks, a sign or a prefix with no digit after them are no number.
  if (i == text.size())
    return std::nullopt;

  const std::uint64_t base = hex ? 16 : 10;
  // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    // HexDigit also knows a to f, so the base check is what refuses them in decimal text.
    if (digit < 0 || static_cast<std::uint64_t>(digit) >= base)
      return std::nullopt;
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    // Checked at each digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > limit)
      return std::nullopt;
  }
  // Hexadecimal fills all 32 bits, so $FFFFFFFF wraps to -1.
  const auto bits = static_cast<std::uint32_t>(negative ? (~magnitude + 1) : magnitude);
  return static_cast<std::int32_t>(bits);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) {
  return TryStrToInt(text).value_or(defaultValue);
}

std::string NotAnIntegerMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

} // namespace orvane
