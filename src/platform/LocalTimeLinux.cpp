/*
 * Breaks moments down in the local time zone and formats them through strftime, whose %x and %X
 * follow the C locale.
 */
#include "platform/LocalTime.h"

#include <array>

namespace orvane {

namespace {
std::string FormatTm(const char *format, const std::tm &tm) {
  std::array<char, 256> out{};
  // A result that does not fit gives 0, and so an empty string.
  const std::size_t n = std::strftime(out.data(), out.size(), format, &tm);
  return std::string(out.data(), n);
}
} // namespace

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

TLocalMoment LocalMomentAt(std::time_t moment) {
  TLocalMoment local;
  localtime_r(&moment, &local.Local);
  // Seconds east of UTC, with summer time already in it.
  local.UtcOffsetSeconds = local.Local.tm_gmtoff;
  return local;
}

std::string ShortDateText(const std::tm &time) { return FormatTm("%x", time); }
std::string LongTimeText(const std::tm &time) { return FormatTm("%X", time); }

} // namespace orvane
