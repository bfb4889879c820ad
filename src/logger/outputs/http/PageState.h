#pragma once

#include "logger/ReadingOutput.h"
#include "meter/ReadingJson.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the page shows: each meter's kind, status and newest reading of each
// request, what was taken, and how each output that delivers is doing. The HTTP output keeps
// it up to date on the logger's thread; the server's threads read it, each
// answer from one consistent moment. Changes are kept as events for the
// event stream, the newest few hundred of them.
class TPageState {
public:
  static constexpr std::size_t KeptEvents = 512;

  void SetMeters(const TMeterList &meters);
  // A new reading: counted, the newest of its request when it is, an event.
  void Reading(const std::string &meter, const TStampedReading &reading);
  // A reading stored before: the newest of its request when it is, no more.
  void Known(const std::string &meter, const TStampedReading &reading);
  void Status(const std::string &meter, TMeterStatus status);
  void Named(const std::string &meter, TMeterKind kind);
  void PollFailed(const std::string &meter);
  // How an output that delivers is doing; none: it is gone.
  void Output(const std::string &name, const std::optional<TOutputState> &state);
  // A backlog is told once it is this long: a reading or two come and go all the while.
  static constexpr std::size_t NotableBacklog = 100;
  void ClockStepped(std::chrono::milliseconds step, std::uint64_t steps);

  bool IsMeter(const std::string &name) const;
  // The meter's labels, as its readings carry them.
  TLabels LabelsOf(const std::string &name) const;
  // /api/meters: every meter with its status and newest readings; no port,
  // file or broker is named.
  std::string MetersJson() const;
  // /metrics, in Prometheus's text format.
  std::string MetricsText() const;

  // The event stream: events after the given one, as text to send
  // ("event: ...\ndata: ...\n\n"), waiting up to a while for one; after
  // returns the newest one's number. A reader that fell so far behind that
  // events it did not see are gone gets "event: resync" to fetch the whole
  // picture again.
  std::string EventsAfter(std::uint64_t &after, std::chrono::milliseconds wait) const;
  std::uint64_t NewestEvent() const;
  // Wakes every reader: the server stops.
  void Close();
  bool Closed() const;

private:
  std::string ClockJson() const; // with the lock held
  struct TMeter {
    std::shared_ptr<const TMeterConfig> Config;
    TMeterKind Kind = mkUnknown;
    std::optional<TMeterStatus> Status;
    std::map<TRequestKind, TStampedReading> Newest;
    std::map<std::pair<TRequestKind, TDataState>, std::uint64_t> Taken;
    std::uint64_t FailedPolls = 0;
  };
  void Event(const std::string &kind, const std::string &data); // with Lock held

  mutable std::mutex Lock;
  mutable std::condition_variable Changed;
  std::map<std::string, TMeter> Meters;
  std::map<std::string, TOutputState> Outputs; // by name
  std::uint64_t ClockSteps = 0;
  long long LastClockStepSeconds = 0;
  std::deque<std::string> Events;
  std::uint64_t LastEvent = 0; // the number of the newest event
  bool IsClosed = false;
};

} // namespace orvane
