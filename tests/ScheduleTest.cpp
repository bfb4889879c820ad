#include "logger/Schedule.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// 2026-12-15 12:00:00 UTC.
constexpr std::time_t Noon = 1797336000;
// 2040-12-15 12:00:00 UTC: after January 2038, where a 32-bit time_t ends.
constexpr std::time_t Noon2040 = 2239185600;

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
      {Noon2040, 0, Noon2040 + 1800, Noon2040 + 12 * 3600 + 300},
      {Noon2040 + 1799, 20700, Noon2040 + 2700, Noon2040 + 6 * 3600 + 20 * 60},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(NextHalfHour(c.after, Fixed(c.offset)), c.halfHour) << c.after << " " << c.offset;
    EXPECT_EQ(NextTimeOfDay(c.after, 5, Fixed(c.offset)), c.fiveAfterMidnight) << c.after << " " << c.offset;
  }
  // At the time of day itself, the next one is a day later.
  EXPECT_EQ(NextTimeOfDay(Noon, 12 * 60, Fixed(0)), Noon + 86400);
}

// A zone whose offset changes once, at `change`.
TUtcOffset Changing(std::time_t change, long before, long after) {
  return [=](std::time_t t) { return t < change ? before : after; };
}

// The changes of 2027, as the zone database has them.
const std::time_t BerlinSpring = 1806195600, BerlinAutumn = 1824944400; // 01:00 UTC
const std::time_t NewYorkSpring = 1805007600, NewYorkAutumn = 1825567200;
const std::time_t LordHoweSpring = 1822491000, LordHoweAutumn = 1806764400; // half an hour each
const TUtcOffset Berlin[] = {Changing(BerlinSpring, 3600, 7200), Changing(BerlinAutumn, 7200, 3600)};
const TUtcOffset NewYork[] = {Changing(NewYorkSpring, -18000, -14400), Changing(NewYorkAutumn, -14400, -18000)};
const TUtcOffset LordHowe[] = {Changing(LordHoweSpring, 37800, 39600), Changing(LordHoweAutumn, 39600, 37800)};

// One request at every moment whose local time is :00 or :30: both times in
// an hour the clock shows twice, none for the times it skips.
TEST(Schedule, HalfHoursAcrossChangesOfSummerTime) {
  const struct {
    const char *what;
    TUtcOffset zone;
    std::time_t after, next;
  } cases[] = {
      {"Berlin 01:15 CET", Berlin[0], BerlinSpring - 2700, BerlinSpring - 1800},
      {"Berlin 01:30 CET: 02:00 and 02:30 are skipped, 03:00 CEST", Berlin[0], BerlinSpring - 1800, BerlinSpring},
      {"Berlin 01:59:59 CET", Berlin[0], BerlinSpring - 1, BerlinSpring},
      {"Berlin 03:00 CEST", Berlin[0], BerlinSpring, BerlinSpring + 1800},
      {"Berlin 02:00 CEST", Berlin[1], BerlinAutumn - 3600, BerlinAutumn - 1800},
      {"Berlin 02:30 CEST: 02:00 CET comes next", Berlin[1], BerlinAutumn - 1800, BerlinAutumn},
      {"Berlin 02:59:59 CEST", Berlin[1], BerlinAutumn - 1, BerlinAutumn},
      {"Berlin 02:00 CET", Berlin[1], BerlinAutumn, BerlinAutumn + 1800},
      {"Berlin 02:30 CET", Berlin[1], BerlinAutumn + 1800, BerlinAutumn + 3600},
      {"New York 01:30 EST", NewYork[0], NewYorkSpring - 1800, NewYorkSpring},
      {"New York 03:00 EDT", NewYork[0], NewYorkSpring, NewYorkSpring + 1800},
      {"New York 01:30 EDT: 01:00 EST comes next", NewYork[1], NewYorkAutumn - 1800, NewYorkAutumn},
      {"New York 01:00 EST", NewYork[1], NewYorkAutumn, NewYorkAutumn + 1800},
      {"Lord Howe 01:30 +10:30: 02:00 is skipped, 02:30 +11", LordHowe[0], LordHoweSpring - 1800, LordHoweSpring},
      {"Lord Howe 01:59:59 +10:30", LordHowe[0], LordHoweSpring - 1, LordHoweSpring},
      {"Lord Howe 02:30 +11", LordHowe[0], LordHoweSpring, LordHoweSpring + 1800},
      {"Lord Howe 01:00 +11", LordHowe[1], LordHoweAutumn - 3600, LordHoweAutumn - 1800},
      {"Lord Howe 01:30 +11: 01:30 +10:30 comes next", LordHowe[1], LordHoweAutumn - 1800, LordHoweAutumn},
      {"Lord Howe 01:30 +10:30", LordHowe[1], LordHoweAutumn, LordHoweAutumn + 1800},
      {"Kathmandu 06:45", Fixed(20700), BerlinSpring, BerlinSpring + 900},
      {"Kathmandu 06:59:59", Fixed(20700), BerlinSpring + 899, BerlinSpring + 900},
      {"Kathmandu 07:00", Fixed(20700), BerlinSpring + 900, BerlinSpring + 2700},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NextHalfHour(c.after, c.zone), c.next) << c.what;
}

// A time of day the clock skips comes at the first moment after the gap; one
// it shows twice, at the first; either way once that day.
TEST(Schedule, TimesOfDayAcrossChangesOfSummerTime) {
  const struct {
    const char *what;
    TUtcOffset zone;
    int minute;
    std::time_t after, next;
  } cases[] = {
      {"Berlin 02:30, skipped: at 03:00 CEST", Berlin[0], 150, BerlinSpring - 3600, BerlinSpring},
      {"Berlin 02:30, then the next day's", Berlin[0], 150, BerlinSpring, BerlinSpring + 84600},
      {"Berlin 01:30 CET, before the gap", Berlin[0], 90, BerlinSpring - 7200, BerlinSpring - 1800},
      {"Berlin 06:00 CEST", Berlin[0], 360, BerlinSpring - 7200, BerlinSpring + 3 * 3600},
      {"Berlin 02:30, twice: the first, CEST", Berlin[1], 150, BerlinAutumn - 3 * 3600, BerlinAutumn - 1800},
      {"Berlin 02:30, not again at 02:30 CET", Berlin[1], 150, BerlinAutumn - 1800, BerlinAutumn + 88200},
      {"Berlin 02:30, from 02:00 CET", Berlin[1], 150, BerlinAutumn, BerlinAutumn + 88200},
      {"New York 02:15, skipped: at 03:00 EDT", NewYork[0], 135, NewYorkSpring - 3600, NewYorkSpring},
      {"New York 02:15, then the next day's", NewYork[0], 135, NewYorkSpring, NewYorkSpring + 83700},
      {"New York 01:30, twice: the first, EDT", NewYork[1], 90, NewYorkAutumn - 3 * 3600, NewYorkAutumn - 1800},
      {"New York 01:30, not again in EST", NewYork[1], 90, NewYorkAutumn - 1800, NewYorkAutumn + 88200},
      {"Lord Howe 02:10, skipped: at 02:30 +11", LordHowe[0], 130, LordHoweSpring - 3600, LordHoweSpring},
      {"Lord Howe 02:10, then the next day's", LordHowe[0], 130, LordHoweSpring, LordHoweSpring + 85200},
      {"Lord Howe 01:45, twice: the first, +11", LordHowe[1], 105, LordHoweAutumn - 3 * 3600, LordHoweAutumn - 900},
      {"Lord Howe 01:45, not again at +10:30", LordHowe[1], 105, LordHoweAutumn - 900, LordHoweAutumn + 87300},
      {"Kathmandu 00:05", Fixed(20700), 5, BerlinSpring, BerlinSpring + 62400},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NextTimeOfDay(c.after, c.minute, c.zone), c.next) << c.what;
}

// Moments on both clocks: the wall clock as given, the steady one in seconds.
TMoment At(std::time_t wall, long long steady) { return {wall, std::chrono::seconds(steady)}; }

TEST(Schedule, SamplesKeepTheirBeatAndSkipWhatWasMissed) {
  TMeterConfig meter;
  meter.Requests = {{rkSample, 10, 0, ""}, {rkThirtyMinAvg, 0, 0, ""}, {rkDailyTotals, 0, 0, ""}};
  TSchedule schedule(meter, At(Noon + 5, 1000), Fixed(0));
  EXPECT_EQ(schedule.Wait(At(Noon + 5, 1000)), std::chrono::milliseconds(0)); // a first sample at once
  EXPECT_EQ(schedule.DueAt(At(Noon + 5, 1000)), std::vector<TRequestKind>{rkSample});
  schedule.Done(rkSample, At(Noon + 6, 1001));
  EXPECT_EQ(schedule.Wait(At(Noon + 6, 1001)), std::chrono::seconds(9));
  // The meter was away for a while: the beats in between are not made up.
  schedule.Done(rkSample, At(Noon + 47, 1042));
  EXPECT_EQ(schedule.Wait(At(Noon + 47, 1042)), std::chrono::seconds(8));
  EXPECT_EQ(schedule.DueAt(At(Noon + 1800, 2795)), (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg}));
  schedule.Done(rkThirtyMinAvg, At(Noon + 1801, 2796));
  schedule.Done(rkSample, At(Noon + 1801, 2796));
  EXPECT_EQ(schedule.DueAt(At(Noon + 3600, 4595)), (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg}));
  EXPECT_EQ(schedule.DueAt(At(Noon + 12 * 3600, 44195)),
            (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg, rkDailyTotals}));
  EXPECT_EQ(schedule.ShortestIntervalSeconds(), 10);
}

// The wall clock set while the logger runs: samples go on by the steady
// clock; the calendar is planned again from the time the clock shows, with
// one catch-up request a kind after a step forward, none held back after a
// step back.
TEST(Schedule, AStepOfTheWallClock) {
  TMeterConfig meter;
  meter.Requests = {{rkSample, 10, 0, ""}, {rkThirtyMinAvg, 0, 0, ""}, {rkDailyTotals, 0, 6 * 60, ""}};
  TSchedule schedule(meter, At(Noon + 1000, 0), Fixed(0));
  schedule.Done(rkSample, At(Noon + 1000, 0));

  // Back by an hour, at 12:16:45: the sample is due in 5 s all the same.
  schedule.ClockStepped(At(Noon + 1005 - 3600, 5));
  EXPECT_EQ(schedule.Wait(At(Noon + 1005 - 3600, 5)), std::chrono::seconds(5));
  EXPECT_EQ(schedule.DueAt(At(Noon + 1010 - 3600, 10)), std::vector<TRequestKind>{rkSample});
  schedule.Done(rkSample, At(Noon + 1010 - 3600, 10));
  // The half hour is the next one the clock shows, 11:30, not 12:30.
  EXPECT_EQ(schedule.DueAt(At(Noon - 1800, 1800 - 1000 + 3600 + 5)),
            (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg}));

  // Forward by a day: the half hour and the daily totals once each, at once.
  TSchedule forward(meter, At(Noon + 1000, 0), Fixed(0));
  forward.Done(rkSample, At(Noon + 1000, 0));
  const TMoment tomorrow = At(Noon + 1003 + 86400, 3);
  forward.ClockStepped(tomorrow);
  EXPECT_EQ(forward.DueAt(tomorrow), (std::vector<TRequestKind>{rkThirtyMinAvg, rkDailyTotals}));
  forward.Done(rkThirtyMinAvg, tomorrow);
  forward.Done(rkDailyTotals, tomorrow);
  EXPECT_EQ(forward.DueAt(tomorrow), std::vector<TRequestKind>{});
  EXPECT_EQ(forward.Wait(tomorrow), std::chrono::seconds(7)); // the sample's beat
  EXPECT_EQ(forward.DueAt(At(Noon + 86400 + 1800, 800)), (std::vector<TRequestKind>{rkSample, rkThirtyMinAvg}));
}

} // namespace
} // namespace orvane
