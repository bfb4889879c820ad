#pragma once

#include "logger/Log.h"
#include "logger/ClockWatch.h"
#include "logger/LoggerConfig.h"
#include "logger/MeterPoller.h"
#include "logger/ReadingStore.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The running logger: one poller a meter, the store, and the outputs the
// pollers tell of what they stored. A reload takes a new configuration while
// it runs: meters added, removed or changed take effect and the others keep
// their schedules; an output is made anew only when its section or its
// secret changed; the store's marks carry each output on, so nothing stored
// is lost, skipped or sent twice. The outputs are made through their table
// (outputs/), the hub knows none of them by name.
class TLogger : public QObject {
  Q_OBJECT
public:

  // Each output's secret (a password, a token), by its name.
  using TSecrets = std::map<std::string, std::string>;

  TLogger(TLoggerConfig config, TSecrets secrets, std::string chartJsFile, TLog log, QObject *parent = nullptr);
  ~TLogger() override;

  void Start();
  // Throws, naming the reason, when the new configuration cannot be taken
  // while running; the running one stays then.
  void Reload(TLoggerConfig config, TSecrets secrets);
  // Every poller finishes the reading under way, every output leaves
  // cleanly, then done.
  void Stop(std::function<void()> done);

  const TLoggerConfig &Config() const { return Running; }

private:
  // One output as it runs, and what it was made of.
  struct TRunningOutput {
    std::string Name;
    std::shared_ptr<const IOutputConfig> Config;
    std::string Secret;
    std::unique_ptr<IReadingOutput> Output;
    std::shared_ptr<bool> Current; // false once it leaves: what it reports then is not told
  };
  // Makes and starts the output; throws with the reason when it cannot.
  void StartOutput(const TConfiguredOutput &configured);
  // The output leaves cleanly (an MQTT goodbye, a request under way); then follows.
  void RetireOutput(std::size_t index, std::function<void()> then);
  void Reported(const std::string &name, const TOutputState &state);
  void StartPoller(const std::shared_ptr<const TMeterConfig> &meter);
  // The poller finishes the reading under way, then goes; then follows.
  void Retire(const std::string &name, std::function<void()> then);
  void ApplyReload();
  // Every poller looks at the wall clock when it wakes: a step is said
  // once, and every poller plans its calendar again.
  void LookAtClock();
  void StopOutputs();
  void MaybeStopped();
  TMeterList Meters() const;
  std::string SecretOf(const std::string &output) const;

  TLoggerConfig Running;
  TSecrets Secrets;
  const std::string ChartJsFile;
  TLog Log;
  TReadingStore Store;
  TOutputs Outputs;
  std::vector<TRunningOutput> RunningOutputs; // in the table's order
  std::size_t OutputsLeaving = 0;             // saying goodbye, a reload's or a stop's
  std::vector<std::unique_ptr<IReadingOutput>> OutputsGone; // left, deleted from the event loop
  std::map<std::string, TOutputState> States; // of the outputs that deliver, for a page made anew
  std::map<std::string, std::shared_ptr<const TMeterConfig>> MeterConfigs;
  std::map<std::string, std::unique_ptr<TMeterPoller>> Pollers;
  std::vector<std::unique_ptr<TMeterPoller>> Departing; // finishing their last reading, or done with it
  std::set<std::string> Leaving;                        // the meters of those still finishing
  std::function<void()> OnStopped;
  TClockWatch ClockWatch;
  bool Stopping = false;
  bool OutputsStopping = false;
};

} // namespace orvane
