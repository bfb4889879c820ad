#pragma once

#include "logger/Log.h"
#include "logger/outputs/http/HttpServer.h"
#include "logger/outputs/http/PageState.h"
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
              TLog log, QObject *parent = nullptr);
  // Throws with the reason when it cannot listen; says where it does.
  void Start() override;
  const THttpConfig &Config() const { return Http; }
  int Port() const { return Server.Port(); }
  void OutputState(const std::string &output, const std::optional<TOutputState> &state) override {
    State.Output(output, state);
  }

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
  TLog Log;
  TPageState State;
  THttpServer Server;
  std::map<std::string, TStorePosition> Seen; // how far each meter's readings were looked at
};

} // namespace orvane
