#pragma once

#include "logger/Log.h"
#include "logger/outputs/mqtt/BrokerProblem.h"
#include "logger/outputs/mqtt/MqttConfig.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The logger's one connection to the broker, through Paho's asynchronous
// client: connects with a last will, tries again after a pause that doubles
// up to a minute, says once why the broker cannot be used and once when it
// can again, and hands deliveries and arrivals to the event loop. Nothing is
// kept by Paho: whoever sends keeps what is not yet acknowledged.
class TMqttConnection : public QObject {
  Q_OBJECT
public:
  struct TMessage {
    std::string Topic, Payload;
    bool Retained = true;
  };

  TMqttConnection(const TMqttConfig &mqtt, std::string password, TMessage will, TLog log, QObject *parent = nullptr);
  ~TMqttConnection() override;

  void Start();
  bool Connected() const { return IsConnected; }
  // Publishes with QoS 1: the token its delivery will carry, or nothing when
  // it was not taken (not connected, or the connection is going).
  std::optional<int> Send(const std::string &topic, const std::string &payload, bool retained);
  // Subscribed after every connection.
  void Subscribe(const std::string &topic);
  // Sends the goodbye, waits in the event loop until the broker has
  // acknowledged it and so everything before it, leaves, then calls done.
  void Leave(std::vector<TMessage> goodbye, std::function<void()> done);

  std::function<void()> OnConnected; // each time: what is not acknowledged goes again
  std::function<void()> OnLost;
  std::function<void(int token)> OnDelivered;
  std::function<void(const std::string &topic, const std::string &payload)> OnMessage;

private:
  void Connect();
  void WasConnected();
  void ConnectFailed(int code, int reasonCode, const std::string &message);
  void Lost();
  void Delivered(int token);
  void Report(const TBrokerProblem &problem);
  void Probe(std::string pahoMessage);
  void Probed(const TTlsVerdict &verdict, const std::string &pahoMessage);
  // refused: by a broker that is up, so the pause grows; else it stays short.
  void RetryLater(bool refused);
  void Disconnect();
  void HaveLeft();

  const TMqttConfig Mqtt;
  const std::string Password;
  const TMessage Will;
  TLog Log;
  void *Client = nullptr; // MQTTAsync
  bool IsConnected = false;
  bool Connecting = false;
  std::vector<std::string> Subscriptions;
  QTimer Retry;
  int RetrySeconds = 1;
  std::optional<TBrokerProblem::TKind> Trouble; // said once, until it changes or ends
  bool EverConnected = false;
  bool Leaving = false;
  std::vector<TMessage> Goodbye;
  std::optional<int> GoodbyeToken;
  std::function<void()> OnLeft;
  // Paho's callbacks and a probe's thread hand their news back through this,
  // while there is someone to take it.
  struct TMailbox {
    std::mutex Lock;
    TMqttConnection *Receiver = nullptr;
  };
  std::shared_ptr<TMailbox> Mailbox = std::make_shared<TMailbox>();
  template <typename Call> static void Post(void *context, Call call);
};

} // namespace orvane
