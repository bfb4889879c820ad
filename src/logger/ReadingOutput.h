#pragma once

#include "logger/LoggerConfig.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a meter's status says to whoever watches it.
enum class TMeterStatus { Online, Unreachable };
const char *StatusText(TMeterStatus status); // "online", "unreachable"

using TMeterList = std::vector<std::shared_ptr<const TMeterConfig>>;

// How an output that delivers readings is doing, for the page and /metrics.
struct TOutputState {
  bool Connected = false;
  std::size_t Backlog = 0; // readings stored and not yet delivered
  bool operator==(const TOutputState &) const = default;
};

// Somewhere readings go once they are stored: the MQTT broker, a database, the page.
// The pollers tell every output what happened; each output reads the
// readings from the store itself, keeping its own mark there, so one that
// lags or is switched off holds back no other.
class IReadingOutput {
public:
  virtual ~IReadingOutput() = default;
  // Begins its work; throws with the reason when it cannot.
  virtual void Start() {}
  // The meters to serve, at the start and after each reload.
  virtual void SetMeters(const TMeterList &meters) = 0;
  // The store holds a new reading of the meter.
  virtual void ReadingStored(const std::string &meter) = 0;
  virtual void StatusChanged(const std::string &meter, TMeterStatus status) = 0;
  // The meter named itself.
  virtual void MeterNamed(const std::string &meter, TMeterKind kind) = 0;
  // A poll found the meter silent or its port missing.
  virtual void PollFailed(const std::string &) {}
  // The wall clock was set, by so much (back: below zero); steps since the start.
  virtual void ClockStepped(std::chrono::milliseconds, std::uint64_t) {}
  // How an output that delivers is doing; none: it is gone.
  virtual void OutputState(const std::string &, const std::optional<TOutputState> &) {}
  // Leaves cleanly, then calls done; nothing is told to it after.
  virtual void Stop(std::function<void()> done) = 0;
};

// Tells every output, in order.
class TOutputs {
public:
  void Add(IReadingOutput *output) { List.push_back(output); }
  void Remove(IReadingOutput *output) { std::erase(List, output); }
  template <typename Call> void Tell(Call call) {
    for (IReadingOutput *output : List)
      call(*output);
  }

private:
  std::vector<IReadingOutput *> List;
};

} // namespace orvane
