#include "logger/Logger.h"

#include <filesystem>

namespace orvane {

TLogger::TLogger(TLoggerConfig config, TSecrets secrets, std::string chartJsFile, TLog log, QObject *parent)
    : QObject(parent), Running(std::move(config)), Secrets(std::move(secrets)), ChartJsFile(std::move(chartJsFile)),
      Log(log), Store(Running.StoreFolder, log) {
  for (const auto &meter : Running.Meters)
    MeterConfigs[meter.Name] = std::make_shared<const TMeterConfig>(meter);
}

TLogger::~TLogger() {
  Pollers.clear(); // before the outputs they tell
}

TMeterList TLogger::Meters() const {
  TMeterList meters;
  for (const auto &[name, meter] : MeterConfigs)
    meters.push_back(meter);
  return meters;
}

void TLogger::StartMqtt() {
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
      (Running.Http.Host.find(':') != std::string::npos ? "[" + Running.Http.Host + "]" : Running.Http.Host) + ":" +
      std::to_string(Http->Port()) + "/");
}

void TLogger::Start() {
  StartHttp();
  StartMqtt();
  for (const auto &[name, meter] : MeterConfigs) {
    auto &poller = Pollers[name] = std::make_unique<TMeterPoller>(meter, Store, Outputs, Log);
    poller->Start();
  }
}

void TLogger::Reload(TLoggerConfig config, TSecrets secrets) {
  if (config.StoreFolder != Running.StoreFolder)
    throw std::runtime_error("[store] folder changes only with a restart");
  const bool mqttChanged = !(config.Mqtt == Running.Mqtt) || secrets.Mqtt != Secrets.Mqtt;
  const bool httpChanged = !(config.Http == Running.Http) || secrets.Http != Secrets.Http;
  if (httpChanged && Http) {
    Outputs.Remove(Http.get());
    Http->Stop([] {});
    Http.reset(); // its port is free again for the new one
  }
  Running = std::move(config);
  Secrets = std::move(secrets);

  // Meters gone or changed stop first; a changed one starts again at once.
  std::map<std::string, std::shared_ptr<const TMeterConfig>> next;
  int added = 0, removed = 0, changed = 0;
  for (const auto &meter : Running.Meters) {
    const auto old = MeterConfigs.find(meter.Name);
    if (old != MeterConfigs.end() && old->second->SameSetup(meter)) {
      next[meter.Name] = old->second; // kept as it runs
      continue;
    }
    (old == MeterConfigs.end() ? added : changed) += 1;
    next[meter.Name] = std::make_shared<const TMeterConfig>(meter);
    Pollers.erase(meter.Name);
  }
  for (const auto &[name, meter] : MeterConfigs)
    if (!next.count(name)) {
      Pollers.erase(name);
      ++removed;
    }
  MeterConfigs = std::move(next);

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
    if (!Pollers.count(name)) {
      auto &poller = Pollers[name] = std::make_unique<TMeterPoller>(meter, Store, Outputs, Log);
      poller->Start();
    }
  Log("configuration reloaded: " + std::to_string(added) + " meter(s) added, " + std::to_string(removed) +
      " removed, " + std::to_string(changed) + " changed" + (mqttChanged ? ", the broker connection made anew" : "") +
      (httpChanged ? ", the page made anew" : ""));
}

void TLogger::Stop(std::function<void()> done) {
  Stopping = true;
  Pollers.clear();
  if (Http)
    Http->Stop([] {});
  if (!Mqtt)
    return done(); // the old connection is leaving already
  Mqtt->Stop(std::move(done));
}

} // namespace orvane
