#pragma once

#include "logger/MqttConnection.h"
#include "logger/MqttTopics.h"
#include "logger/ReadingOutput.h"
#include "logger/ReadingStore.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace orvane {

// Publishes the meters' readings from the store to the broker over the
// logger's one connection: every reading once, oldest first, QoS 1, to its
// time-series topic, with the store's mark "mqtt" moved once the broker has
// acknowledged it. What was stored and not yet acknowledged, because the
// broker was away or the logger stopped, goes again from the store: at least
// once, in order. The in-flight window is shared in turn among the meters
// with readings to send, so one meter's backlog does not hold back another's
// new reading. Beside that stream it keeps, retained, the logger's and each
// meter's status, each request's newest state (only ever moved forward, so a
// replayed backlog never sets it back) and Home Assistant's discovery, sent
// again when Home Assistant announces itself.
class TMqttOutput : public QObject, public IReadingOutput {
  Q_OBJECT
public:
  using TLog = std::function<void(const std::string &line)>;
  static constexpr const char *MarkName = "mqtt";
  static constexpr std::size_t Window = 64; // readings handed to the broker and not yet acknowledged

  TMqttOutput(const TMqttConfig &mqtt, std::string password, TReadingStore &store, TLog log,
              QObject *parent = nullptr);

  void Start();
  const TMqttConfig &Config() const { return Mqtt; }
  bool Connected() const { return Connection.Connected(); }
  // Readings stored and not yet acknowledged by the broker.
  std::size_t Backlog() const { return Pending; }
  // Told whenever the connection or the backlog changes.
  std::function<void(bool connected, std::size_t backlog)> OnState;

  void SetMeters(const TMeterList &meters) override;
  void ReadingStored(const std::string &meter) override;
  void StatusChanged(const std::string &meter, TMeterStatus status) override;
  void MeterNamed(const std::string &meter, TMeterKind kind) override;
  void Stop(std::function<void()> done) override;

private:
  struct TInFlight {
    int Token = 0;
    TStorePosition End;
    bool Acknowledged = false;
  };
  // One meter's readings on their way.
  struct TFeed {
    std::shared_ptr<const TMeterConfig> Meter;
    TStorePosition Sent;      // the end of the last reading handed to the broker
    TStorePosition Published; // the end of the last one it acknowledged, in order
    std::deque<TInFlight> InFlight;
    bool Drained = false; // nothing stored after Sent, until the store grows
    bool MarkDirty = false;
    TStorePosition StatesSeen; // how far the states have looked
    std::map<TRequestKind, TStampedReading> Newest; // the last one taken of each request
    std::optional<TRequestKind> LastTaken;
    std::optional<TMeterStatus> Status;
    TMeterKind Kind = mkUnknown;
    std::size_t Pending = 0; // stored after Published
  };

  void WasConnected();
  void Lost();
  void Delivered(int token);
  void Arrived(const std::string &topic, const std::string &payload);
  void Pump();
  void SaveMarks();
  void Announce(); // the retained picture: statuses, discovery, states
  void SendDiscovery(const TFeed &feed);
  void SendState(const TFeed &feed, const TStampedReading &reading);
  void LookForStates(TFeed &feed);
  void Forget(const std::string &meter);
  void Publish(const std::string &topic, const std::string &payload, bool retained = true);
  void ReportState();

  const TMqttConfig Mqtt;
  const TMqttTopics Topics;
  TReadingStore &Store;
  TLog Log;
  TMqttConnection Connection;
  std::map<std::string, TFeed> Feeds; // by meter name
  std::string Turn;                   // the meter whose turn it is to send
  std::size_t InFlightCount = 0;
  std::map<int, std::string> Tokens; // a reading in flight, by token: whose
  std::size_t Pending = 0;           // the feeds' together
  // A mark goes to the disk at once when its meter has caught up, and at most
  // once a second while a backlog drains: a mark that lags only brings a few
  // readings round again.
  QTimer MarkLater;
  QTimer HomeAssistantBack; // a short random while after Home Assistant's birth
  bool Stopping = false;
};

} // namespace orvane
