// The text-to-integer conversion against a plain reading of its rules.
#include "text/IntConvert.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

bool IsDigit(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Leading blanks, one sign, "$", "x" or "0x" for hexadecimal, then digits only;
// hexadecimal fills 32 bits, decimal must fit a signed 32-bit integer.
std::optional<std::int32_t> Reference(const std::string &text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos)
    return std::nullopt;
  bool negative = false;
  // The post-increment steps over the sign while testing it, and only one sign is taken: "+-5"
  // leaves "-5", which then fails the digit check.
  if (text[i] == '+' || text[i] == '-')
    negative = text[i++] == '-';
  std::string rest = text.substr(i);
  bool hex = false;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex = true;
    rest.erase(0, 2);
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    hex = true;
    rest.erase(0, 1);
  }
  if (rest.empty())
    return std::nullopt;
  for (char c : rest)
    if (!IsDigit(c, hex))
      return std::nullopt;
  // Leading zeros go so that the length test counts significant digits. The last character stays,
  // so "000" becomes "0" and not an empty string.
  rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size() - 1));
  // Eight hexadecimal digits are exactly 32 bits. Ten decimal digits fit 64 bits, so stoull below
  // cannot throw for range.
  if (rest.size() > (hex ? 8u : 10u))
    return std::nullopt;
  const unsigned long long magnitude = std::stoull(rest, nullptr, hex ? 16 : 10);
  if (hex) {
    // Hexadecimal wraps instead of failing: "-$1" gives 0xFFFFFFFF, which is -1, and so does
    // "$FFFFFFFF".
    const auto bits = static_cast<std::uint32_t>(negative ? 0ull - magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
  }
  // The sign is applied in 64 bits, so "-2147483648" passes the range test while "2147483648"
  // fails it.
  const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(bytes), size);
  if (orvane::TryStrToInt(text) != Reference(text))
    std::abort();
  return 0;
}
