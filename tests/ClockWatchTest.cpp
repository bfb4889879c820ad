#include "logger/ClockWatch.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
const TClockWatch::TWall Start{std::chrono::seconds(1797336000)};

// The watch against both clocks moved by hand: a step said once, with its
// size and direction; drift and jitter below a step say nothing.
TEST(ClockWatch, TellsAStepOnceAndDriftNever) {
  TClockWatch watch(Start, 1000s);
  EXPECT_EQ(watch.Look(Start + 60s, 1060s), std::nullopt) << "both moved alike";
  // Slewing by NTP: 30 ms a minute, for a day of looks.
  std::chrono::milliseconds slewed{0};
  for (int minute = 2; minute < 24 * 60; ++minute) {
    slewed += 30ms;
    ASSERT_EQ(watch.Look(Start + std::chrono::minutes(minute) + slewed, 1000s + std::chrono::minutes(minute)),
              std::nullopt)
        << minute;
  }
  EXPECT_EQ(watch.Steps(), 0u);
  const auto now = Start + 24h + slewed;
  EXPECT_EQ(watch.Look(now - 1h, 1000s + 24h + 1s), std::chrono::milliseconds(-3601000))
      << "back by about an hour since the last look";
  EXPECT_EQ(watch.Look(now - 1h + 5s, 1000s + 24h + 6s), std::nullopt) << "said once";
  EXPECT_EQ(watch.Look(now + 24h, 1000s + 24h + 7s), std::chrono::milliseconds(24h + 1h - 6s));
  EXPECT_EQ(watch.Steps(), 2u);
}

TEST(ClockWatch, SaysWhatTheScheduleDoes) {
  EXPECT_EQ(ClockStepText(-3600s),
            "the system clock went back by 1 h 0 min: the half-hour and daily requests are planned again from the "
            "time it shows; samples keep their beat");
  EXPECT_EQ(ClockStepText(std::chrono::milliseconds(90500)),
            "the system clock went forward by 1 min 31 s: a half-hour or daily request whose time it passed is made "
            "once now, the next planned from the time it shows; samples keep their beat");
  EXPECT_TRUE(ClockStepText(-5s).starts_with("the system clock went back by 5 s: ")) << ClockStepText(-5s);
}

} // namespace
} // namespace orvane
