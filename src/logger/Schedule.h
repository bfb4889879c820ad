#pragma once

#include "logger/LoggerConfig.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

namespace orvane {

// How far the local clock is ahead of UTC at a moment; injected so tests can
// pick a time zone.
using TUtcOffset = std::function<long(std::time_t)>;
long SystemUtcOffset(std::time_t moment);

// A moment as two clocks tell it: the wall clock, which the calendar follows
// and which anyone may set, and a steady clock, which only moves forward.
struct TMoment {
  std::time_t Wall = 0;
  std::chrono::milliseconds Steady{0};
};

// When each of a meter's requests is due. Sample data is due every so many
// seconds from the start, on the steady clock, whatever the wall clock does;
// the half-hour averages at every local :00 and :30; the daily totals at
// their local time of day. A request that falls due while another is under
// way waits for it; one missed while the meter was away is not made up, and
// the next is due at its usual time.
class TSchedule {
public:
  TSchedule(const TMeterConfig &meter, TMoment start, TUtcOffset offset = SystemUtcOffset);

  // How long from now until the earliest request is due; zero when one is.
  std::chrono::milliseconds Wait(TMoment now) const;
  // The requests due now (several may fall together), oldest kind first.
  std::vector<TRequestKind> DueAt(TMoment now) const;
  // The request has been made now: its next time is set.
  void Done(TRequestKind request, TMoment now);
  // The wall clock was set: the calendar's requests are planned again from
  // now. One whose time it passed stays due, once; samples keep their beat.
  void ClockStepped(TMoment now);
  // The shortest time between two of its requests: the cap on a retry's pause.
  int ShortestIntervalSeconds() const;

private:
  std::time_t After(const TRequestPlan &plan, std::time_t moment) const;

  TUtcOffset Offset;
  struct TDue {
    TRequestPlan Plan;
    std::time_t At = 0;                // on the wall clock, for the calendar's requests
    std::chrono::milliseconds Beat{0}; // on the steady clock, for samples
    bool Steady() const;
    std::chrono::milliseconds Wait(TMoment now) const;
  };
  std::vector<TDue> Due;
};

// The usual time between two of the plan's requests, in seconds: a day for a
// time of day.
int IntervalSeconds(const TRequestPlan &plan);

// The first local :00 or :30 strictly after the moment.
std::time_t NextHalfHour(std::time_t after, const TUtcOffset &offset);
// The first local time of day (minutes after midnight) strictly after the moment.
std::time_t NextTimeOfDay(std::time_t after, int minute, const TUtcOffset &offset);

} // namespace orvane
