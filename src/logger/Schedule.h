#pragma once

#include "logger/LoggerConfig.h"

#include <ctime>
#include <functional>
#include <optional>

namespace orvane {

// How far the local clock is ahead of UTC at a moment; injected so tests can
// pick a time zone.
using TUtcOffset = std::function<long(std::time_t)>;
long SystemUtcOffset(std::time_t moment);

// When each of a meter's requests is due. Sample data is due every so many
// seconds from the start; the half-hour averages at every local :00 and :30;
// the daily totals at their local time of day. A request that falls due while
// another is under way waits for it; one missed while the meter was away is
// not made up, and the next is due at its usual time.
class TSchedule {
public:
  TSchedule(const TMeterConfig &meter, std::time_t start, TUtcOffset offset = SystemUtcOffset);

  // The earliest due request, and when.
  std::time_t NextDue() const;
  // The requests due at that moment (several may fall together), oldest kind first.
  std::vector<TRequestKind> DueAt(std::time_t moment) const;
  // The request has been made at this moment: its next time is set.
  void Done(TRequestKind request, std::time_t now);
  // The shortest time between two of its requests: the cap on a retry's pause.
  int ShortestIntervalSeconds() const;

private:
  std::time_t After(const TRequestPlan &plan, std::time_t moment) const;

  TUtcOffset Offset;
  struct TDue {
    TRequestPlan Plan;
    std::time_t At;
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
