#include "logger/Schedule.h"

#include "platform/LocalTime.h"

#include <algorithm>

namespace orvane {

namespace {
constexpr std::time_t Day = 86400;

std::time_t FloorDiv(std::time_t a, std::time_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

long SystemUtcOffset(std::time_t moment) { return LocalMomentAt(moment).UtcOffsetSeconds; }

std::time_t NextHalfHour(std::time_t after, const TUtcOffset &offset) {
  const std::time_t local = after + offset(after);
  const std::time_t next = (FloorDiv(local, 1800) + 1) * 1800;
  // Read the offset again at the result: a change of summer time may lie between.
  return next - offset(next - offset(after));
}

std::time_t NextTimeOfDay(std::time_t after, int minute, const TUtcOffset &offset) {
  for (std::time_t dayStart = FloorDiv(after + offset(after), Day) * Day;; dayStart += Day) {
    const std::time_t local = dayStart + minute * 60;
    const std::time_t moment = local - offset(local - offset(after));
    if (moment > after)
      return moment;
  }
}

TSchedule::TSchedule(const TMeterConfig &meter, std::time_t start, TUtcOffset offset)
    : Meter(meter), Offset(std::move(offset)) {
  if (meter.SampleSeconds > 0)
    Due.emplace_back(rkSample, start); // a first sample at once shows the meter is there
  if (meter.ThirtyMinutes)
    Due.emplace_back(rkThirtyMinAvg, After(rkThirtyMinAvg, start));
  if (meter.DailyMinute)
    Due.emplace_back(rkDailyTotals, After(rkDailyTotals, start));
}

std::time_t TSchedule::After(TRequestKind request, std::time_t moment) const {
  switch (request) {
  case rkSample:
    return moment + Meter.SampleSeconds;
  case rkThirtyMinAvg:
    return NextHalfHour(moment, Offset);
  default:
    return NextTimeOfDay(moment, Meter.DailyMinute.value_or(0), Offset);
  }
}

std::time_t TSchedule::NextDue() const {
  std::time_t next = Due.front().second;
  for (const auto &[request, at] : Due)
    next = std::min(next, at);
  return next;
}

std::vector<TRequestKind> TSchedule::DueAt(std::time_t moment) const {
  std::vector<TRequestKind> due;
  for (const auto &[request, at] : Due)
    if (at <= moment)
      due.push_back(request);
  return due;
}

void TSchedule::Done(TRequestKind request, std::time_t now) {
  for (auto &[kind, at] : Due) {
    if (kind != request)
      continue;
    if (kind == rkSample) {
      // Keeps its beat; a beat missed is skipped, not made up.
      at += Meter.SampleSeconds;
      if (at <= now)
        at += ((now - at) / Meter.SampleSeconds + 1) * Meter.SampleSeconds;
    } else {
      at = After(kind, std::max(now, at));
    }
  }
}

int TSchedule::ShortestIntervalSeconds() const {
  if (Meter.SampleSeconds > 0)
    return Meter.SampleSeconds;
  return Meter.ThirtyMinutes ? 1800 : static_cast<int>(Day);
}

} // namespace orvane
