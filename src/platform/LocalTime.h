#pragma once

#include <ctime>
#include <string>

namespace orvane {

// The current local time, broken down.
std::tm SystemLocalTime();

// The user's short date and long time, as the system's settings give them
// (the C library's locale on Linux); empty when the system cannot format it.
std::string ShortDateText(const std::tm &time);
std::string LongTimeText(const std::tm &time);

} // namespace orvane
