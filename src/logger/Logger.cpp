#include "logger/Logger.h"

#include "logger/HostPort.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace orvane {

TLogger::TLogger(TLoggerConfig config, TSecrets secrets, std::string chartJsFile, TLog log, QObject *parent)
    : QObject(parent), Running(std::move(config)), Secrets(std::move(secrets)), ChartJsFile(std::move(chartJsFile)),
      Log(log), Store(Running.StoreFolder, log), OutputsRun{Running.Mqtt, Running.Http, Running.Influx, Secrets},
      ClockWatch(std::chrono::system_clock::now(), SteadyNow()) {
  for (const auto &meter : Running.Meters)
    MeterConfigs[meter.Name] = std::make_shared<const TMeterConfig>(meter);
}

TLogger::~TLogger() {
  // Before the outputs they tell.
  Pollers.clear();
  Departing.clear();
}

TMeterList TLogger::Meters() const {
  TMeterList meters;
  for (const auto &[name, meter] : MeterConfigs)
    meters.push_back(meter);
  return meters;
}

void TLogger::StartInflux() {
  if (!Running.Influx.Enabled())
    return;
  Influx = std::make_unique<TInfluxOutput>(Running.Influx, Secrets.Influx, Store, Log);
  Influx->SetMeters(Meters());
  Influx->Start();
  Outputs.Add(Influx.get());
}

void TLogger::StartMqtt() {
  if (!Running.Mqtt.Enabled())
    return;
  Mqtt = std::make_unique<TMqttOutput>(Running.Mqtt, Secrets.Mqtt, Store, Log);
  Mqtt->OnState = [this](bool connected, std::size_t backlog) {
    if (Http)
      Http->MqttState(connected, backlog);
  };
  Mqtt->SetMeters(Meters());
  Outputs.Add(Mqtt.get());
  Mqtt->Start();
}

void TLogger::StartHttp() {
  if (!Running.Http.Enabled())
    return;
  if (std::error_code error; !std::filesystem::exists(ChartJsFile, error))
    Log("the page shows no charts: the charting library is not at " + ChartJsFile + " (on Debian: libjs-chart.js)");
  Http = std::make_unique<THttpOutput>(Running.Http, Secrets.Http, Store, THttpOutput::Assets(ChartJsFile));
  Http->SetMeters(Meters());
  if (Mqtt)
    Http->MqttState(Mqtt->Connected(), Mqtt->Backlog());
  Http->Start();
  Outputs.Add(Http.get());
  Log("the page: " + std::string(Running.Http.Secure() ? "https" : "http") + "://" +
      HostPortText(Running.Http.Host, Http->Port()) + "/");
}

void TLogger::StartPoller(const std::shared_ptr<const TMeterConfig> &meter) {
  auto &poller = Pollers[meter->Name] = std::make_unique<TMeterPoller>(meter, Store, Outputs, Log);
  poller->OnWake = [this] { LookAtClock(); };
  poller->Start();
}

void TLogger::LookAtClock() {
  const auto step = ClockWatch.Look(std::chrono::system_clock::now(), SteadyNow());
  if (!step)
    return;
  Log(ClockStepText(*step));
  for (const auto &[name, poller] : Pollers)
    poller->ClockStepped();
  Outputs.Tell([&](IReadingOutput &output) { output.ClockStepped(*step, ClockWatch.Steps()); });
}

void TLogger::Retire(const std::string &name, std::function<void()> then) {
  const auto found = Pollers.find(name);
  if (found == Pollers.end())
    return then();
  TMeterPoller *poller = found->second.get();
  Departing.push_back(std::move(found->second));
  Pollers.erase(found);
  Leaving.insert(name);
  poller->Stop([this, poller, name, then = std::move(then)] {
    // It is still on its way out of this call: it goes from the event loop.
    QTimer::singleShot(0, this,
                       [this, poller] { std::erase_if(Departing, [&](auto &p) { return p.get() == poller; }); });
    Leaving.erase(name);
    then();
    StopOutputs(); // a stop waits for every poller that is leaving
  });
}

void TLogger::Start() {
  StartHttp();
  StartMqtt();
  StartInflux();
  for (const auto &[name, meter] : MeterConfigs)
    StartPoller(meter);
}

void TLogger::Reload(TLoggerConfig config, TSecrets secrets) {
  if (config.StoreFolder != Running.StoreFolder)
    throw std::runtime_error("[store] folder changes only with a restart");
  const bool mqttChanged = !(config.Mqtt == Running.Mqtt) || secrets.Mqtt != Secrets.Mqtt;
  const bool httpChanged = !(config.Http == Running.Http) || secrets.Http != Secrets.Http;
  Running = std::move(config);
  Secrets = std::move(secrets);

  std::map<std::string, std::shared_ptr<const TMeterConfig>> next;
  std::vector<std::string> leaving; // meters gone or changed
  int added = 0, changed = 0;
  for (const auto &meter : Running.Meters) {
    const auto old = MeterConfigs.find(meter.Name);
    if (old != MeterConfigs.end() && old->second->SameSetup(meter)) {
      next[meter.Name] = old->second; // kept as it runs
      continue;
    }
    next[meter.Name] = std::make_shared<const TMeterConfig>(meter);
    if (old == MeterConfigs.end()) {
      ++added;
    } else {
      ++changed;
      leaving.push_back(meter.Name);
    }
  }
  for (const auto &[name, meter] : MeterConfigs)
    if (!next.count(name))
      leaving.push_back(name);
  const std::size_t removed = leaving.size() - static_cast<std::size_t>(changed);
  MeterConfigs = std::move(next);
  Log("configuration reloaded: " + std::to_string(added) + " meter(s) added, " + std::to_string(removed) +
      " removed, " + std::to_string(changed) + " changed" + (mqttChanged ? ", the broker connection made anew" : "") +
      (httpChanged ? ", the page made anew" : ""));

  // The pollers of meters gone or changed finish the reading under way
  // first, so the outputs still send it; then the outputs take the new
  // configuration, and the new pollers start on ports that are free.
  auto left = std::make_shared<std::size_t>(leaving.size() + 1);
  const auto oneLeft = [this, left] {
    if (--*left == 0)
      ApplyReload();
  };
  for (const auto &name : leaving)
    Retire(name, oneLeft);
  oneLeft();
}

void TLogger::ApplyReload() {
  if (Stopping)
    return;
  const TOutputSetup wanted{Running.Mqtt, Running.Http, Running.Influx, Secrets};
  const bool influxChanged =
      !(wanted.Influx == OutputsRun.Influx) || wanted.Secrets.Influx != OutputsRun.Secrets.Influx;
  const bool mqttChanged = !(wanted.Mqtt == OutputsRun.Mqtt) || wanted.Secrets.Mqtt != OutputsRun.Secrets.Mqtt;
  const bool httpChanged = !(wanted.Http == OutputsRun.Http) || wanted.Secrets.Http != OutputsRun.Secrets.Http;
  OutputsRun = wanted;
  if (httpChanged && Http) {
    Outputs.Remove(Http.get());
    Http->Stop([] {});
    Http.reset(); // its port is free again for the new one
  }
  if (influxChanged && Influx) {
    TInfluxOutput *old = Influx.release();
    Outputs.Remove(old);
    old->Stop([this, old] {
      old->deleteLater();
      if (!Stopping)
        StartInflux();
    });
  } else if (influxChanged) {
    StartInflux();
  } else if (Influx) {
    Influx->SetMeters(Meters());
  }
  if (mqttChanged && Mqtt) {
    // The old connection says goodbye before the new one starts: a broker
    // that met the same client id twice would drop the new one, or send the
    // old one's will after the new "online".
    TMqttOutput *old = Mqtt.release();
    Outputs.Remove(old);
    old->Stop([this, old] {
      old->deleteLater();
      if (!Stopping)
        StartMqtt();
    });
  } else if (Mqtt) {
    Mqtt->SetMeters(Meters());
  } // else the connection being made anew takes the meters when it starts
  if (httpChanged) {
    try {
      StartHttp();
    } catch (const std::exception &e) {
      Http.reset();
      Log(std::string(e.what()) + "; the logger goes on without it");
    }
  } else if (Http) {
    Http->SetMeters(Meters());
  }
  for (const auto &[name, meter] : MeterConfigs)
    if (!Pollers.count(name) && !Leaving.count(name))
      StartPoller(meter);
}

void TLogger::Stop(std::function<void()> done) {
  if (std::exchange(Stopping, true))
    return;
  // The readings under way are stored first, so the outputs still send them;
  // the outputs stop once the last poller has finished, and not before every
  // poller has been told: one with nothing under way is done at once.
  std::vector<std::string> names;
  for (const auto &[name, poller] : Pollers)
    names.push_back(name);
  for (const auto &name : names)
    Retire(name, [] {});
  OnStopped = std::move(done);
  StopOutputs();
}

void TLogger::StopOutputs() {
  if (!Leaving.empty() || !OnStopped)
    return;
  auto done = std::exchange(OnStopped, nullptr);
  if (Http)
    Http->Stop([] {});
  // Each leaves cleanly; done once the last has.
  auto left = std::make_shared<int>(1 + (Mqtt ? 1 : 0) + (Influx ? 1 : 0));
  auto oneLeft = [left, done = std::move(done)] {
    if (--*left == 0)
      done();
  };
  if (Influx)
    Influx->Stop(oneLeft);
  if (Mqtt)
    Mqtt->Stop(oneLeft);
  oneLeft();
}

} // namespace orvane
