#include "logger/ClockWatch.h"

#include <utility>

namespace orvane {

namespace {
std::chrono::milliseconds Apart(TClockWatch::TWall wall, std::chrono::milliseconds steady) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()) - steady;
}

std::string Duration(std::chrono::milliseconds length) {
  const long long seconds = (length.count() + 500) / 1000;
  if (seconds >= 3600)
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
  if (seconds >= 60)
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds) + " s";
}
} // namespace

TClockWatch::TClockWatch(TWall wall, std::chrono::milliseconds steady) : Apart(orvane::Apart(wall, steady)) {}

std::optional<std::chrono::milliseconds> TClockWatch::Look(TWall wall, std::chrono::milliseconds steady) {
  // Measured from the last look, a minute ago at most: slewing (0.5 ms a
  // second at most) never adds up to a step.
  const auto now = orvane::Apart(wall, steady);
  const auto step = now - std::exchange(Apart, now);
  if (step < Smallest && step > -Smallest)
    return std::nullopt;
  ++Count;
  return step;
}

std::string ClockStepText(std::chrono::milliseconds step) {
  if (step < std::chrono::milliseconds(0))
    return "the system clock went back by " + Duration(-step) +
           ": the half-hour and daily requests are planned again from the time it shows; samples keep their beat";
  return "the system clock went forward by " + Duration(step) +
         ": a half-hour or daily request whose time it passed is made once now, the next planned from the time it "
         "shows; samples keep their beat";
}

} // namespace orvane
