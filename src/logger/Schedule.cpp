#include "logger/Schedule.h"

#include "platform/LocalTime.h"

#include <algorithm>
#include <limits>

namespace orvane {

namespace {
constexpr std::time_t Day = 86400;
constexpr std::time_t HalfHour = 1800;
// A zone's offset changes at most once within this span either side of a
// moment: its changes are months apart.
constexpr std::time_t Span = 2 * Day;

std::time_t FloorDiv(std::time_t a, std::time_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The first moment in (from, to] whose offset is not from's; to has another.
std::time_t OffsetChange(std::time_t from, std::time_t to, const TUtcOffset &offset) {
  const long before = offset(from);
  while (to - from > 1) {
    const std::time_t middle = from + (to - from) / 2;
    (offset(middle) == before ? from : to) = middle;
  }
  return to;
}

// The first moment whose local time reaches `local` (local seconds from the
// epoch): where the clock skips it (summer time starts), the first moment
// after the gap; where it shows it twice (summer time ends), the first.
std::time_t FirstReaching(std::time_t local, const TUtcOffset &offset) {
  const long early = offset(local - Span), late = offset(local + Span);
  const std::time_t byEarly = local - early, byLate = local - late;
  const bool earlyShows = offset(byEarly) == early, lateShows = offset(byLate) == late;
  if (earlyShows && lateShows)
    return std::min(byEarly, byLate);
  if (earlyShows || lateShows)
    return earlyShows ? byEarly : byLate;
  return OffsetChange(std::min(byEarly, byLate), std::max(byEarly, byLate), offset);
}
} // namespace

long SystemUtcOffset(std::time_t moment) { return LocalMomentAt(moment).UtcOffsetSeconds; }

std::time_t NextHalfHour(std::time_t after, const TUtcOffset &offset) {
  // With the offset just after the moment, unless it changes before the
  // slot: then with the new one, from the change on. A change moves the
  // clock by whole quarter hours, so this ends after two rounds.
  for (std::time_t from = after;;) {
    const long now = offset(from + 1);
    const std::time_t slot = (FloorDiv(from + now, HalfHour) + 1) * HalfHour - now;
    if (offset(slot) == now)
      return slot;
    from = OffsetChange(from + 1, slot, offset) - 1;
  }
}

std::time_t NextTimeOfDay(std::time_t after, int minute, const TUtcOffset &offset) {
  for (std::time_t day = FloorDiv(after + offset(after), Day) * Day - Day;; day += Day) {
    const std::time_t moment = FirstReaching(day + minute * 60, offset);
    if (moment > after)
      return moment;
  }
}

bool TSchedule::TDue::Steady() const { return RequestTexts(Plan.Kind).Rule == TScheduleRule::EverySeconds; }

std::chrono::milliseconds TSchedule::TDue::Wait(TMoment now) const {
  if (Steady())
    return std::max(Beat - now.Steady, std::chrono::milliseconds(0));
  return std::chrono::seconds(std::max<std::time_t>(At - now.Wall, 0));
}

TSchedule::TSchedule(const TMeterConfig &meter, TMoment start, TUtcOffset offset) : Offset(std::move(offset)) {
  for (const TRequestPlan &plan : meter.Requests) {
    if (RequestTexts(plan.Kind).Rule == TScheduleRule::Never)
      continue;
    // A first sample at once shows the meter is there; the others keep the clock.
    TDue due{plan};
    if (due.Steady())
      due.Beat = start.Steady;
    else
      due.At = After(plan, start.Wall);
    Due.push_back(due);
  }
}

std::time_t TSchedule::After(const TRequestPlan &plan, std::time_t moment) const {
  switch (RequestTexts(plan.Kind).Rule) {
  case TScheduleRule::HalfHours:
    return NextHalfHour(moment, Offset);
  case TScheduleRule::TimeOfDay:
    return NextTimeOfDay(moment, plan.AtMinute, Offset);
  case TScheduleRule::EverySeconds:
  case TScheduleRule::Never:
    break;
  }
  return std::numeric_limits<std::time_t>::max();
}

std::chrono::milliseconds TSchedule::Wait(TMoment now) const {
  auto wait = std::chrono::milliseconds::max();
  for (const auto &due : Due)
    wait = std::min(wait, due.Wait(now));
  return wait;
}

std::vector<TRequestKind> TSchedule::DueAt(TMoment now) const {
  std::vector<TRequestKind> due;
  for (const auto &entry : Due)
    if (entry.Wait(now) == std::chrono::milliseconds(0))
      due.push_back(entry.Plan.Kind);
  return due;
}

void TSchedule::Done(TRequestKind request, TMoment now) {
  for (auto &due : Due) {
    if (due.Plan.Kind != request)
      continue;
    if (due.Steady()) {
      // Keeps its beat; a beat missed is skipped, not made up.
      const std::chrono::milliseconds every = std::chrono::seconds(due.Plan.EverySeconds);
      due.Beat += every;
      if (due.Beat <= now.Steady)
        due.Beat += ((now.Steady - due.Beat) / every + 1) * every;
    } else {
      due.At = After(due.Plan, std::max(now.Wall, due.At));
    }
  }
}

void TSchedule::ClockStepped(TMoment now) {
  for (auto &due : Due)
    if (!due.Steady() && due.At > now.Wall)
      due.At = After(due.Plan, now.Wall);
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
