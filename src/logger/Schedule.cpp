#include "logger/Schedule.h"

#include "platform/LocalTime.h"

#include <algorithm>
#include <limits>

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

TSchedule::TSchedule(const TMeterConfig &meter, std::time_t start, TUtcOffset offset) : Offset(std::move(offset)) {
  for (const TRequestPlan &plan : meter.Requests) {
    if (RequestTexts(plan.Kind).Rule == TScheduleRule::Never)
      continue;
    // A first sample at once shows the meter is there; the others keep the clock.
    const bool atOnce = RequestTexts(plan.Kind).Rule == TScheduleRule::EverySeconds;
    Due.push_back({plan, atOnce ? start : After(plan, start)});
  }
}

std::time_t TSchedule::After(const TRequestPlan &plan, std::time_t moment) const {
  switch (RequestTexts(plan.Kind).Rule) {
  case TScheduleRule::EverySeconds:
    return moment + plan.EverySeconds;
  case TScheduleRule::HalfHours:
    return NextHalfHour(moment, Offset);
  case TScheduleRule::TimeOfDay:
    return NextTimeOfDay(moment, plan.AtMinute, Offset);
  case TScheduleRule::Never:
    break;
  }
  return std::numeric_limits<std::time_t>::max();
}

std::time_t TSchedule::NextDue() const {
  std::time_t next = std::numeric_limits<std::time_t>::max();
  for (const auto &due : Due)
    next = std::min(next, due.At);
  return next;
}

std::vector<TRequestKind> TSchedule::DueAt(std::time_t moment) const {
  std::vector<TRequestKind> due;
  for (const auto &[plan, at] : Due)
    if (at <= moment)
      due.push_back(plan.Kind);
  return due;
}

void TSchedule::Done(TRequestKind request, std::time_t now) {
  for (auto &[plan, at] : Due) {
    if (plan.Kind != request)
      continue;
    if (RequestTexts(plan.Kind).Rule == TScheduleRule::EverySeconds) {
      // Keeps its beat; a beat missed is skipped, not made up.
      at += plan.EverySeconds;
      if (at <= now)
        at += ((now - at) / plan.EverySeconds + 1) * plan.EverySeconds;
    } else {
      at = After(plan, std::max(now, at));
    }
  }
}

int TSchedule::ShortestIntervalSeconds() const {
  int shortest = static_cast<int>(Day);
  for (const auto &due : Due)
    shortest = std::min(shortest, IntervalSeconds(due.Plan));
  return shortest;
}

int IntervalSeconds(const TRequestPlan &plan) {
  switch (RequestTexts(plan.Kind).Rule) {
  case TScheduleRule::EverySeconds:
    return plan.EverySeconds;
  case TScheduleRule::HalfHours:
    return 1800;
  case TScheduleRule::TimeOfDay:
  case TScheduleRule::Never:
    break;
  }
  return static_cast<int>(Day);
}

} // namespace orvane
