#pragma once

#include "logger/Log.h"
#include "logger/Delivery.h"
#include "logger/outputs/mqtt/MqttConnection.h"
#include "logger/outputs/mqtt/MqttTopics.h"
#include "logger/ReadingOutput.h"
#include "logger/ReadingStore.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <optional>
#include <string>

namespace orvane {

// Publishes the meters' readings from the store to the broker over the
// logger's one connection: each reading a message, QoS 1, to its
// time-series topic, carried by the delivery part under the store's mark
// "mqtt" (at least once, in order, fair between meters), an acknowledgement
// of the broker's moving it. Beside that stream it keeps, retained, the logger's and each
// meter's status, each request's newest state (only ever moved forward, so a
// replayed backlog never sets it back) and Home Assistant's discovery, sent
// again when Home Assistant announces itself.
class TMqttOutput : public QObject, public IReadingOutput {
  Q_OBJECT
public:
  static constexpr const char *MarkName = "mqtt";
  static constexpr std::size_t Window = 64; // readings handed to the broker and not yet acknowledged

  TMqttOutput(const TMqttConfig &mqtt, std::string password, TReadingStore &store, TLog log,
              QObject *parent = nullptr);

  void Start() override;
  const TMqttConfig &Config() const { return Mqtt; }
  bool Connected() const { return Connection.Connected(); }
  // Readings stored and not yet acknowledged by the broker.
  std::size_t Backlog() const { return Stream.Backlog(); }
  // Told whenever the connection or the backlog changes.
  std::function<void(bool connected, std::size_t backlog)> OnState;

  void SetMeters(const TMeterList &meters) override;
  void ReadingStored(const std::string &meter) override;
  void StatusChanged(const std::string &meter, TMeterStatus status) override;
  void MeterNamed(const std::string &meter, TMeterKind kind) override;
  void Stop(std::function<void()> done) override;

private:
  // What the retained picture holds of one meter.
  struct TFeed {
    std::shared_ptr<const TMeterConfig> Meter;
    TStorePosition StatesSeen; // how far the states have looked
    std::map<TRequestKind, TStampedReading> Newest; // the last one taken of each request
    std::optional<TRequestKind> LastTaken;
    std::optional<TMeterStatus> Status;
    TMeterKind Kind = mkUnknown;
  };

  void WasConnected();
  void Lost();
  void Arrived(const std::string &topic, const std::string &payload);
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
  TDelivery Stream; // the readings' time series
  std::map<std::string, TFeed> Feeds; // by meter name
  QTimer HomeAssistantBack; // a short random while after Home Assistant's birth
  bool Stopping = false;
};

} // namespace orvane
