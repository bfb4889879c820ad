#pragma once

#include "logger/BrokerProblem.h"
#include "logger/LoggerConfig.h"
#include "logger/ReadingStore.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// The state a meter's status topic announces.
enum class TMeterStatus { Online, Unreachable };

// Publishes one meter's readings from the store to the broker, oldest first,
// with QoS 1, and moves the store's published mark once the broker has
// acknowledged them. A meter has a connection of its own, so its retained
// status can carry a last will ("offline"). Whatever is stored and not yet
// acknowledged, because the broker was away or the logger stopped, is
// published again from the store: at least once, in order.
class TMeterPublisher : public QObject {
  Q_OBJECT
public:
  using TLog = std::function<void(const std::string &line)>;

  TMeterPublisher(const TMqttConfig &mqtt, std::string password, const TMeterConfig &meter, TReadingStore &store,
                  TLog log, QObject *parent = nullptr);
  ~TMeterPublisher() override;

  void Start();
  // Says "offline", waits in the event loop for the broker to acknowledge it
  // and what went before it, saves the published mark and leaves; then calls
  // left. Many publishers leave side by side.
  void Goodbye(std::function<void()> left);
  // A reading was added to the store.
  void ReadingStored() { Pump(); }
  void SetStatus(TMeterStatus status);
  // The meter named itself: discovery can give its model.
  void SetMeterKind(TMeterKind kind);

  std::string Topic(const std::string &leaf) const;
  bool Connected() const { return IsConnected; }

private:
  // Paho's callbacks come on its own threads; they hand their news here.
  static void ConnectSucceeded(void *context, void *);
  static void ConnectFailed(void *context, int code, int reasonCode, const char *message);
  static void ConnectionLost(void *context, char *cause);
  static void Delivered(void *context, int token);

  void Connect();
  void OnConnected();
  void OnConnectFailed(int code, int reasonCode, const std::string &message);
  void OnLost();
  void OnDelivered(int token);
  void RetryLater();
  void Pump();
  bool Send(const std::string &topic, const std::string &payload, bool retained, int *token = nullptr);
  void PublishStatus();
  void PublishDiscovery();
  void Report(const TBrokerProblem &problem);
  void Probe(std::string pahoMessage);
  void OnProbed(const TTlsVerdict &verdict, const std::string &pahoMessage);
  void SaveMark();

  struct TInFlight {
    int Token = 0;
    TStorePosition End;
    bool Acknowledged = false;
  };

  const TMqttConfig &Mqtt;
  std::string Password;
  const TMeterConfig &Meter;
  TReadingStore &Store;
  TLog Log;
  void *Client = nullptr; // MQTTAsync
  bool IsConnected = false;
  bool Connecting = false;
  TMeterStatus Status = TMeterStatus::Online;
  TMeterKind Kind = mkUnknown;
  std::deque<TInFlight> InFlight;
  TStorePosition Sent;      // the end of the last reading handed to the broker
  TStorePosition Published; // the end of the last one it acknowledged, in order
  QTimer Retry;
  // The published mark goes to the disk at once when publishing has caught
  // up, and at most once a second while a backlog drains: a mark that lags
  // only brings a few readings round again.
  QTimer MarkLater;
  bool MarkDirty = false;
  int RetrySeconds = 1;
  std::optional<TBrokerProblem::TKind> Trouble; // said once, until it changes or ends
  bool EverConnected = false;
  // A probe's thread hands its verdict back through this, while there is someone to take it.
  struct TMailbox {
    std::mutex Lock;
    QObject *Receiver = nullptr;
  };
  std::shared_ptr<TMailbox> Mailbox = std::make_shared<TMailbox>();
  std::string WillTopic, WillPayload;
  void SayGoodbye();
  void HaveLeft();
  bool Leaving = false;
  int GoodbyeToken = -1;
  std::function<void()> OnLeft;
};

} // namespace orvane
