#pragma once

#include <ctime>
#include <string>

namespace orvane {

// The current local time, broken down.
std::tm SystemLocalTime();

// A moment as the local clock shows it, and how far that clock is ahead of UTC.
struct TLocalMoment {
  std::tm Local{};
  long UtcOffsetSeconds = 0;
};
TLocalMoment LocalMomentAt(std::time_t moment);

// The user's short date and long time, as the system's settings give them
// (the C library's locale on Linux); empty when the system cannot format it.
std::string ShortDateText(const std::tm &time);
std::string LongTimeText(const std::tm &time);

} // namespace orvane
