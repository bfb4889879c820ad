#include "logger/MeterPublisher.h"

#include "logger/BrokerProblem.h"

#include <MQTTAsync.h>

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <thread>

namespace orvane {

namespace {

constexpr std::size_t Window = 32;     // readings handed to the broker and not yet acknowledged
constexpr int MaxRetrySeconds = 60;    // between two tries to reach the broker

const char *StatusText(TMeterStatus status) { return status == TMeterStatus::Online ? "online" : "unreachable"; }

} // namespace

TMeterPublisher::TMeterPublisher(const TMqttConfig &mqtt, std::string password, const TMeterConfig &meter,
                                 TReadingStore &store, TLog log, QObject *parent)
    : QObject(parent), Mqtt(mqtt), Password(std::move(password)), Meter(meter), Store(store), Log(std::move(log)) {
  Retry.setSingleShot(true);
  connect(&Retry, &QTimer::timeout, this, &TMeterPublisher::Connect);
  MarkLater.setSingleShot(true);
  MarkLater.setInterval(1000);
  connect(&MarkLater, &QTimer::timeout, this, &TMeterPublisher::SaveMark);
  Published = Sent = Store.Published(Meter.Name);
  Mailbox->Receiver = this;
  WillTopic = Topic("status");
  WillPayload = "offline";
}

TMeterPublisher::~TMeterPublisher() {
  {
    std::lock_guard<std::mutex> lock(Mailbox->Lock);
    Mailbox->Receiver = nullptr; // a probe still under way keeps its verdict
  }
  SaveMark();
  if (!Client)
    return;
  MQTTAsync client = Client;
  if (!Leaving && IsConnected) {
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 0;
    MQTTAsync_disconnect(client, &options);
  }
  MQTTAsync_destroy(&client);
}

void TMeterPublisher::Goodbye(std::function<void()> left) {
  Leaving = true;
  OnLeft = std::move(left);
  Retry.stop();
  if (Connecting)
    return; // its outcome decides
  SayGoodbye();
}

void TMeterPublisher::SayGoodbye() {
  // A clean goodbye: "offline" by hand, as the will says it for a crash.
  if (!IsConnected || !Send(WillTopic, WillPayload, true, &GoodbyeToken))
    HaveLeft();
}

void TMeterPublisher::HaveLeft() {
  if (auto left = std::exchange(OnLeft, nullptr))
    left();
}

std::string TMeterPublisher::Topic(const std::string &leaf) const { return Mqtt.TopicPrefix + "/" + Meter.Name + "/" + leaf; }

void TMeterPublisher::Start() {
  const std::string clientId = (Mqtt.ClientId.empty() ? std::string("orvane-logger") : Mqtt.ClientId) + "-" + Meter.Name;
  MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer;
  options.MQTTVersion = Mqtt.Version == 5 ? MQTTVERSION_5 : MQTTVERSION_3_1_1;
  MQTTAsync client = nullptr;
  // Nothing is kept by Paho: what has not been acknowledged is in the store.
  const int rc = MQTTAsync_createWithOptions(&client, Mqtt.Broker.c_str(), clientId.c_str(),
                                             MQTTCLIENT_PERSISTENCE_NONE, nullptr, &options);
  if (rc != MQTTASYNC_SUCCESS)
    throw std::runtime_error("cannot make an MQTT client for " + Mqtt.Broker + ": " + MQTTAsync_strerror(rc));
  Client = client;
  // Paho wants a handler for arrivals even from a client that subscribes to nothing.
  const auto arrived = [](void *, char *topic, int, MQTTAsync_message *message) {
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    return 1;
  };
  MQTTAsync_setCallbacks(client, this, &TMeterPublisher::ConnectionLost, arrived, nullptr);
  MQTTAsync_setDeliveryCompleteCallback(client, this, &TMeterPublisher::Delivered);
  Connect();
}

void TMeterPublisher::Connect() {
  if (!Client || IsConnected || Connecting)
    return;
  MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
  will.topicName = WillTopic.c_str();
  will.message = WillPayload.c_str();
  will.retained = 1;
  will.qos = 1;
  MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
  ssl.trustStore = Mqtt.CaFile.empty() ? nullptr : Mqtt.CaFile.c_str();
  ssl.keyStore = Mqtt.CertFile.empty() ? nullptr : Mqtt.CertFile.c_str();
  ssl.privateKey = Mqtt.KeyFile.empty() ? nullptr : Mqtt.KeyFile.c_str();
  ssl.enableServerCertAuth = 1;
  ssl.verify = 1; // the certificate must name the host connected to

  MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
  if (Mqtt.Version == 5) {
    options = MQTTAsync_connectOptions_initializer5;
    options.cleanstart = 1;
    options.onSuccess5 = [](void *context, MQTTAsync_successData5 *) { ConnectSucceeded(context, nullptr); };
    options.onFailure5 = [](void *context, MQTTAsync_failureData5 *response) {
      ConnectFailed(context, response ? response->code : -1, response ? response->reasonCode : 0,
                    response && response->message ? response->message : "");
    };
  } else {
    options.cleansession = 1;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    options.onSuccess = [](void *context, MQTTAsync_successData *) { ConnectSucceeded(context, nullptr); };
    options.onFailure = [](void *context, MQTTAsync_failureData *response) {
      ConnectFailed(context, response ? response->code : -1, 0, response && response->message ? response->message : "");
    };
  }
  options.context = this;
  options.keepAliveInterval = Mqtt.KeepAliveSeconds;
  options.connectTimeout = 10;
  options.will = &will;
  options.maxInflight = static_cast<int>(Window) * 2;
  if (!Mqtt.User.empty()) {
    options.username = Mqtt.User.c_str();
    options.password = Password.c_str();
  }
  if (Mqtt.Secure())
    options.ssl = &ssl;
  Connecting = true;
  const int rc = MQTTAsync_connect(Client, &options);
  if (rc != MQTTASYNC_SUCCESS) {
    Connecting = false;
    OnConnectFailed(rc, 0, MQTTAsync_strerror(rc));
  }
}

void TMeterPublisher::ConnectSucceeded(void *context, void *) {
  auto *self = static_cast<TMeterPublisher *>(context);
  QMetaObject::invokeMethod(self, [self] { self->OnConnected(); }, Qt::QueuedConnection);
}

void TMeterPublisher::ConnectFailed(void *context, int code, int reasonCode, const char *message) {
  auto *self = static_cast<TMeterPublisher *>(context);
  QMetaObject::invokeMethod(self, [self, code, reasonCode, text = std::string(message)] {
    self->OnConnectFailed(code, reasonCode, text);
  }, Qt::QueuedConnection);
}

void TMeterPublisher::ConnectionLost(void *context, char *) {
  auto *self = static_cast<TMeterPublisher *>(context);
  QMetaObject::invokeMethod(self, [self] { self->OnLost(); }, Qt::QueuedConnection);
}

void TMeterPublisher::Delivered(void *context, int token) {
  auto *self = static_cast<TMeterPublisher *>(context);
  QMetaObject::invokeMethod(self, [self, token] { self->OnDelivered(token); }, Qt::QueuedConnection);
}

void TMeterPublisher::Report(const TBrokerProblem &problem) {
  // Once when it starts, not at every try; the detail of a later try may differ.
  if (!Trouble || *Trouble != problem.Kind)
    Log("meter " + Meter.Name + ": " + problem.Text + "; readings are stored and will be published when it accepts them");
  Trouble = problem.Kind;
}

void TMeterPublisher::Probe(std::string pahoMessage) {
  // Below MQTT the library tells only that the connection failed: a TLS
  // handshake of our own, on a thread of its own, finds out why.
  std::thread([mailbox = Mailbox, endpoint = TlsEndpointOf(Mqtt), pahoMessage = std::move(pahoMessage)] {
    const TTlsVerdict verdict = ProbeTls(endpoint);
    std::lock_guard<std::mutex> lock(mailbox->Lock);
    if (auto *self = static_cast<TMeterPublisher *>(mailbox->Receiver))
      QMetaObject::invokeMethod(self, [self, verdict, pahoMessage] { self->OnProbed(verdict, pahoMessage); },
                                Qt::QueuedConnection);
  }).detach();
}

void TMeterPublisher::OnProbed(const TTlsVerdict &verdict, const std::string &pahoMessage) {
  if (Leaving)
    return;
  // A handshake that went through this time: the broker was away a moment.
  Report(verdict.Kind == TTlsVerdict::TKind::Accepted ? Unreachable(Mqtt, pahoMessage) : TlsRefusal(Mqtt, verdict));
  RetryLater();
}

void TMeterPublisher::OnConnected() {
  Connecting = false;
  IsConnected = true;
  if (Leaving)
    return SayGoodbye();
  RetrySeconds = 1;
  if (Trouble || !EverConnected)
    Log("meter " + Meter.Name + ": connected to the broker " + Mqtt.Broker);
  Trouble.reset();
  EverConnected = true;
  PublishStatus();
  PublishDiscovery();
  // Everything after the acknowledged mark goes again, in order.
  InFlight.clear();
  Sent = Published;
  Pump();
}

void TMeterPublisher::OnConnectFailed(int code, int reasonCode, const std::string &message) {
  Connecting = false;
  if (Leaving)
    return HaveLeft();
  if (const auto refusal = MqttRefusal(Mqtt, code, reasonCode, message)) {
    Report(*refusal);
  } else if (Mqtt.Secure()) {
    return Probe(message); // it retries once it knows
  } else {
    Report(Unreachable(Mqtt, message));
  }
  RetryLater();
}

void TMeterPublisher::OnLost() {
  if (Leaving)
    return HaveLeft();
  if (!IsConnected)
    return;
  IsConnected = false;
  InFlight.clear();
  Log("meter " + Meter.Name + ": lost the broker " + Mqtt.Broker +
      "; readings are stored and will be published when it returns");
  Trouble = TBrokerProblem::TKind::Unreachable; // the tries that follow say nothing new
  RetryLater();
}

void TMeterPublisher::RetryLater() {
  Retry.start(RetrySeconds * 1000);
  RetrySeconds = std::min(RetrySeconds * 2, MaxRetrySeconds);
}

bool TMeterPublisher::Send(const std::string &topic, const std::string &payload, bool retained, int *token) {
  MQTTAsync_message message = MQTTAsync_message_initializer;
  message.payload = const_cast<char *>(payload.data());
  message.payloadlen = static_cast<int>(payload.size());
  message.qos = 1;
  message.retained = retained ? 1 : 0;
  MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
  const int rc = MQTTAsync_sendMessage(Client, topic.c_str(), &message, &response);
  if (token)
    *token = response.token;
  return rc == MQTTASYNC_SUCCESS;
}

void TMeterPublisher::SetStatus(TMeterStatus status) {
  if (status == Status)
    return;
  Status = status;
  PublishStatus();
}

void TMeterPublisher::SetMeterKind(TMeterKind kind) {
  if (kind == Kind || kind == mkUnknown)
    return;
  Kind = kind;
  PublishDiscovery();
}

void TMeterPublisher::PublishStatus() {
  if (IsConnected)
    Send(WillTopic, StatusText(Status), true);
}

void TMeterPublisher::PublishDiscovery() {
  if (!IsConnected || !Mqtt.Discovery)
    return;
  std::vector<TRequestKind> requests;
  if (Meter.SampleSeconds > 0)
    requests.push_back(rkSample);
  if (Meter.ThirtyMinutes)
    requests.push_back(rkThirtyMinAvg);
  if (Meter.DailyMinute)
    requests.push_back(rkDailyTotals);
  const std::string device = Mqtt.TopicPrefix + "_" + Meter.Name;
  for (TRequestKind request : requests) {
    const std::string name(RequestName(request));
    const std::string id = device + "_" + name;
    std::string config = "{\"name\":" + JsonString(RequestTexts(request).Caption);
    config += ",\"unique_id\":" + JsonString(id) + ",\"object_id\":" + JsonString(id);
    config += ",\"state_topic\":" + JsonString(Topic(name));
    // The last value of the reading is the sensor's state; the whole reading its attributes.
    config += ",\"value_template\":\"{{ value_json['values'] | last if value_json['values'] | length > 0 else none }}\"";
    config += ",\"json_attributes_topic\":" + JsonString(Topic(name));
    config += ",\"availability_topic\":" + JsonString(WillTopic);
    config += ",\"availability_template\":\"{{ 'online' if value == 'online' else 'offline' }}\"";
    config += ",\"device\":{\"identifiers\":[" + JsonString(device) + "],\"name\":" + JsonString(Meter.Name) +
              ",\"manufacturer\":\"Orvane\"";
    if (Kind != mkUnknown)
      config += ",\"model\":" + JsonString(MeterKindTexts(Kind).Name);
    config += "}}";
    Send(Mqtt.DiscoveryPrefix + "/sensor/" + id + "/config", config, true);
  }
}

void TMeterPublisher::Pump() {
  while (IsConnected && !Leaving && InFlight.size() < Window) {
    auto next = Store.Next(Meter.Name, Sent);
    if (!next)
      return;
    const TStampedReading &reading = next->Reading;
    int token = 0;
    if (!Send(Topic(std::string(RequestName(reading.Request))), ReadingJson(reading, Meter.Name, Meter.Labels), false,
              &token))
      return; // the connection is going: its loss brings the rest round again
    InFlight.push_back({token, next->End, false});
    Sent = next->End;
  }
}

void TMeterPublisher::OnDelivered(int token) {
  if (Leaving && token == GoodbyeToken) {
    // The broker acknowledges in order: what went before "offline" is in.
    SaveMark();
    IsConnected = false;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 0; // nothing is in flight any more
    options.context = this;
    options.onSuccess = [](void *context, MQTTAsync_successData *) {
      auto *self = static_cast<TMeterPublisher *>(context);
      QMetaObject::invokeMethod(self, [self] { self->HaveLeft(); }, Qt::QueuedConnection);
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
      auto *self = static_cast<TMeterPublisher *>(context);
      QMetaObject::invokeMethod(self, [self] { self->HaveLeft(); }, Qt::QueuedConnection);
    };
    if (MQTTAsync_disconnect(Client, &options) != MQTTASYNC_SUCCESS)
      HaveLeft();
    return;
  }
  const auto found = std::find_if(InFlight.begin(), InFlight.end(), [&](const auto &f) { return f.Token == token; });
  if (found == InFlight.end())
    return; // a status or discovery message, or one of an older connection
  found->Acknowledged = true;
  bool moved = false;
  while (!InFlight.empty() && InFlight.front().Acknowledged) {
    Published = InFlight.front().End;
    InFlight.pop_front();
    moved = true;
  }
  if (moved) {
    MarkDirty = true;
    if (!MarkLater.isActive())
      MarkLater.start();
  }
  Pump();
  if (InFlight.empty())
    SaveMark();
}

void TMeterPublisher::SaveMark() {
  if (!MarkDirty)
    return;
  MarkLater.stop();
  MarkDirty = false;
  try {
    Store.SetPublished(Meter.Name, Published);
  } catch (const std::exception &) {
    MarkDirty = true; // tried again with the next acknowledgement; the store has said why
  }
}

} // namespace orvane
