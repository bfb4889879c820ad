#pragma once

#include "logger/ClockWatch.h"
#include "logger/HttpOutput.h"
#include "logger/LoggerConfig.h"
#include "logger/MeterPoller.h"
#include "logger/MqttOutput.h"
#include "logger/outputs/influx/InfluxOutput.h"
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
// their schedules; the broker connection is made anew only when [mqtt] or
// its password changed; the store's marks carry each output on, so nothing
// stored is lost, skipped or sent twice.
class TLogger : public QObject {
  Q_OBJECT
public:
  using TLog = std::function<void(const std::string &line)>;

  // The passwords of the broker and of the page.
  struct TSecrets {
    std::string Mqtt, Http, Influx;
    bool operator==(const TSecrets &) const = default;
  };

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
  void StartMqtt();
  void StartHttp();
  void StartInflux();
  void StartPoller(const std::shared_ptr<const TMeterConfig> &meter);
  // The poller finishes the reading under way, then goes; then follows.
  void Retire(const std::string &name, std::function<void()> then);
  void ApplyReload();
  // Every poller looks at the wall clock when it wakes: a step is said
  // once, and every poller plans its calendar again.
  void LookAtClock();
  void StopOutputs();
  TMeterList Meters() const;

  TLoggerConfig Running;
  TSecrets Secrets;
  const std::string ChartJsFile;
  TLog Log;
  TReadingStore Store;
  // What the outputs run with: a reload applies the newest once the pollers
  // that leave are gone.
  struct TOutputSetup {
    TMqttConfig Mqtt;
    THttpConfig Http;
    TInfluxConfig Influx;
    TSecrets Secrets;
  } OutputsRun;
  TOutputs Outputs;
  std::unique_ptr<TMqttOutput> Mqtt;
  std::unique_ptr<THttpOutput> Http;
  std::unique_ptr<TInfluxOutput> Influx;
  std::map<std::string, std::shared_ptr<const TMeterConfig>> MeterConfigs;
  std::map<std::string, std::unique_ptr<TMeterPoller>> Pollers;
  std::vector<std::unique_ptr<TMeterPoller>> Departing; // finishing their last reading, or done with it
  std::set<std::string> Leaving;                        // the meters of those still finishing
  std::function<void()> OnStopped;
  TClockWatch ClockWatch;
  bool Stopping = false;
};

} // namespace orvane
