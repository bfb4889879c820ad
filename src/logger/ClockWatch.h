#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// Tells when the wall clock was set, by a person, NTP or a corrected RTC:
// the steady clock only moves forward, so the two part only then. NTP's
// slewing moves them apart by milliseconds, far below a step.
class TClockWatch {
public:
  using TWall = std::chrono::system_clock::time_point;
  static constexpr std::chrono::seconds Smallest{2};

  TClockWatch(TWall wall, std::chrono::milliseconds steady);
  // How far the wall clock was set since the last look (back: below zero),
  // when by Smallest or more.
  std::optional<std::chrono::milliseconds> Look(TWall wall, std::chrono::milliseconds steady);
  std::uint64_t Steps() const { return Count; }

private:
  std::chrono::milliseconds Apart;
  std::uint64_t Count = 0;
};

// The steady clock's time, as the schedule and the watch take it.
inline std::chrono::milliseconds SteadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// "the system clock went back by 1 h 0 min", or forward, and what the
// schedule does about it.
std::string ClockStepText(std::chrono::milliseconds step);

} // namespace orvane
