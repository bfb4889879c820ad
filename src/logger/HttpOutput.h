#pragma once

#include "logger/HttpServer.h"
#include "logger/PageState.h"
#include "logger/ReadingOutput.h"
#include "logger/ReadingStore.h"

#include <QObject>

#include <map>

namespace orvane {

// The page as an output: what the pollers tell goes into the page's state,
// each new reading read from the store as every output reads it; the server
// answers from that state and the store. It delivers nothing that must
// arrive, so it keeps no mark: it shows from the newest.
class THttpOutput : public QObject, public IReadingOutput {
  Q_OBJECT
public:
  THttpOutput(const THttpConfig &http, std::string password, TReadingStore &store, THttpServer::TAssets assets,
              QObject *parent = nullptr);
  // Throws with the reason when it cannot listen.
  void Start();
  const THttpConfig &Config() const { return Http; }
  int Port() const { return Server.Port(); }
  // The MQTT output's connection and backlog, for the page and /metrics.
  void MqttState(bool connected, std::size_t backlog) { State.Mqtt(connected, backlog); }

  void SetMeters(const TMeterList &meters) override;
  void ReadingStored(const std::string &meter) override;
  void StatusChanged(const std::string &meter, TMeterStatus status) override { State.Status(meter, status); }
  void MeterNamed(const std::string &meter, TMeterKind kind) override { State.Named(meter, kind); }
  void PollFailed(const std::string &meter) override { State.PollFailed(meter); }
  void ClockStepped(std::chrono::milliseconds step, std::uint64_t steps) override { State.ClockStepped(step, steps); }
  void Stop(std::function<void()> done) override;

  // The page's files: built into the program, the charting library where it is installed.
  static THttpServer::TAssets Assets(const std::string &chartJsFile);

private:
  const THttpConfig Http;
  TReadingStore &Store;
  TPageState State;
  THttpServer Server;
  std::map<std::string, TStorePosition> Seen; // how far each meter's readings were looked at
};

} // namespace orvane
