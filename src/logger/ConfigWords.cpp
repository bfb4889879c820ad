#include "logger/ConfigWords.h"

#include "text/AsciiText.h"
#include "text/IntConvert.h"

#include <algorithm>

namespace orvane {

bool IsPrintable(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool IsTopicPrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/')
    return false;
  return prefix.find_first_of("+#") == std::string_view::npos && IsAscii(prefix) && IsPrintable(prefix) &&
         prefix.find('\x7f') == std::string_view::npos;
}

std::optional<bool> Switch(std::string_view value) {
  for (const char *on : {"on", "yes", "true", "1"})
    if (SameTextAscii(value, on))
      return true;
  for (const char *off : {"off", "no", "false", "0"})
    if (SameTextAscii(value, off))
      return false;
  return std::nullopt;
}

std::optional<int> WholeNumber(std::string_view value, int low, int high) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const auto number = TryStrToInt(value);
  if (!number || *number < low || *number > high)
    return std::nullopt;
  return number;
}

bool IsIpv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.');
    if ((part < 3) != (dot != std::string_view::npos))
      return false; // three dots, no more
    const std::string_view number = text.substr(0, dot);
    if (number.size() > 3 || !WholeNumber(number, 0, 255))
      return false;
    text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
  }
  return true;
}

} // namespace orvane
