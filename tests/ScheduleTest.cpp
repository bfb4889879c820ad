#include "logger/Schedule.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// 2026-12-15 12:00:00 UTC.
constexpr std::time_t Noon = 1797336000;

TUtcOffset Fixed(long seconds) {
  return [seconds](std::time_t) { return seconds; };
}

TEST(Schedule, HalfHoursAndTimesOfDayAreLocal) {
  const struct {
    std::time_t after;
    long offset;
    std::time_t halfHour, fiveAfterMidnight;
  } cases[] = {
      {Noon, 0, Noon + 1800, Noon + 12 * 3600 + 300},
      {Noon + 1, 0, Noon + 1800, Noon + 12 * 3600 + 300},
      {Noon + 1799, 0, Noon + 1800, Noon + 12 * 3600 + 300},
      // Kathmandu, 5:45 ahead, 17:45 there: local :00 and :30 fall at UTC :15 and :45.
      {Noon, 20700, Noon + 900, Noon + 6 * 3600 + 20 * 60},
      // Newfoundland, 3:30 behind, 08:30 there.
      {Noon, -12600, Noon + 1800, Noon + 15 * 3600 + 35 * 60},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(NextHalfHour(c.after, Fixed(c.offset)), c.halfHour) << c.after << " " << c.offset;
    EXPECT_EQ(NextTimeOfDay(c.after, 5, Fixed(c.offset)), c.fiveAfterMidnight) << c.after << " " << c.offset;
  }
  // At the time of day itself, the next one is a day later.
  EXPECT_EQ(NextTimeOfDay(Noon, 12 * 60, Fixed(0)), Noon + 86400);
}

TEST(Schedule, DailyTotalsFollowTheClockAcrossAChangeOfSummerTime) {
  // The clock goes from +1:00 to +2:00 at 01:00 UTC the next day.
  const std::time_t change = Noon + 13 * 3600;
  const TUtcOffset spring = [change](std::time_t t) { return t < change ? 3600L : 7200L; };
  // 06:00 local after the change is 04:00 UTC.
  EXPECT_EQ(NextTimeOfDay(Noon, 6 * 60, spring), Noon + 16 * 3600);
}

TEST(Schedule, SamplesKeepTheirBeatAndSkipWhatWasMissed) {
  TMeterConfig meter;
  meter.Requests = {{rkSample, 10, 0, ""}, {rkThirtyMinAvg, 0, 0, ""}, {rkDailyTotals, 0, 0, ""}};
  TSchedule schedule(meter, Noon + 5, Fixed(0));
  EXPECT_EQ(schedule.NextDue(), Noon + 5); // a first sample at once
  EXPECT_EQ(schedule.DueAt(Noon + 5), std::vector<TRequestKind>{rkSample});
  schedule.Done(rkSample, Noon + 6);
  EXPECT_EQ(schedule.NextDue(), Noon + 15);
  // The meter was away for a while: the beats in between are not made up.
  schedule.Done(rkSample, Noon + 47);
  EXPECT_EQ(schedule.NextDue(), Noon + 55);
  EXPECT_EQ(schedule.DueAt(Noon + 1800), (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg}));
  schedule.Done(rkThirtyMinAvg, Noon + 1801);
  schedule.Done(rkSample, Noon + 1801);
  EXPECT_EQ(schedule.DueAt(Noon + 3600), (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg}));
  EXPECT_EQ(schedule.DueAt(Noon + 12 * 3600), (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg, rkDailyTotals}));
  EXPECT_EQ(schedule.ShortestIntervalSeconds(), 10);
}

} // namespace
} // namespace orvane
