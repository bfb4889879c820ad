#include "logger/MeterPublisher.h"

#include <MQTTAsync.h>

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace orvane {

namespace {

constexpr std::size_t Window = 32;     // readings handed to the broker and not yet acknowledged
constexpr int MaxRetrySeconds = 60;    // between two tries to reach the broker

const char *StatusText(TMeterStatus status) { return status == TMeterStatus::Online ? "online" : "unreachable"; }

// Why the broker turned the connection down, in words a person can act on.
std::string RefusalText(const TMqttConfig &mqtt, int code, int reasonCode, const std::string &message,
                        const std::string &tls) {
  const std::string broker = "the broker " + mqtt.Broker;
  // MQTT 3.1.1 return codes 4 and 5; MQTT 5 reason codes 0x86 and 0x87.
  // A broker may answer a wrong password with either.
  if (code == 4 || reasonCode == 0x86 || ((code == 5 || reasonCode == 0x87) && !mqtt.User.empty()))
    return broker + " refused the user name or password (user \"" + mqtt.User + "\", password_file " +
           mqtt.PasswordFile + ")";
  if (code == 5 || reasonCode == 0x87)
    return broker + " refused the connection: not authorised, and no user name is given";
  if (!tls.empty()) {
    if (tls.find("certificate verify failed") != std::string::npos)
      return broker + " presented a certificate that ca_file " + mqtt.CaFile + " does not vouch for (" + tls + ")";
    if (!mqtt.CertFile.empty())
      return broker + " refused the TLS handshake, or our certificate " + mqtt.CertFile + " (" + tls + ")";
    return broker + ": TLS handshake failed (" + tls + ")";
  }
  if (code == 1 || code == 2 || reasonCode == 0x84 || reasonCode == 0x85)
    return broker + " refused the connection: protocol version or client id not accepted (" +
           (message.empty() ? "code " + std::to_string(code) : message) + ")";
  return broker + " cannot be reached" + (message.empty() ? "" : " (" + message + ")");
}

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
  WillTopic = Topic("status");
  WillPayload = "offline";
}

TMeterPublisher::~TMeterPublisher() {
  SaveMark();
  if (!Client)
    return;
  MQTTAsync client = Client;
  if (IsConnected) {
    // A clean goodbye: "offline" by hand, as the will says it for a crash.
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char *>(WillPayload.data());
    message.payloadlen = static_cast<int>(WillPayload.size());
    message.qos = 1;
    message.retained = 1;
    MQTTAsync_sendMessage(client, WillTopic.c_str(), &message, nullptr);
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 2000;
    MQTTAsync_disconnect(client, &options);
    for (int i = 0; i < 200 && MQTTAsync_isConnected(client); ++i)
      QThread::msleep(10);
  }
  MQTTAsync_destroy(&client);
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
  ssl.ssl_error_cb = &TMeterPublisher::TlsError;
  ssl.ssl_error_context = this;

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
  {
    std::lock_guard<std::mutex> lock(TlsProblemLock);
    TlsProblem.clear();
  }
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

int TMeterPublisher::TlsError(const char *text, std::size_t length, void *context) {
  auto *self = static_cast<TMeterPublisher *>(context);
  std::string line(text, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  // OpenSSL's line: "...:error:0A000086:SSL routines:<function>:certificate verify failed:<file>:<line>:"
  if (const auto routines = line.find("routines:"); routines != std::string::npos) {
    const std::size_t reason = line.find(':', routines + 9);
    if (reason != std::string::npos)
      line = line.substr(reason + 1, line.find(':', reason + 1) - reason - 1);
  }
  std::lock_guard<std::mutex> lock(self->TlsProblemLock);
  if (self->TlsProblem.empty())
    self->TlsProblem = line;
  return 0;
}

void TMeterPublisher::ReportBroker(const std::string &line) {
  // Once when it changes, not at every try.
  if (line != LastBrokerReport)
    Log(line);
  LastBrokerReport = line;
}

void TMeterPublisher::OnConnected() {
  Connecting = false;
  IsConnected = true;
  RetrySeconds = 1;
  ReportBroker("meter " + Meter.Name + ": connected to the broker " + Mqtt.Broker);
  PublishStatus();
  PublishDiscovery();
  // Everything after the acknowledged mark goes again, in order.
  InFlight.clear();
  Sent = Published;
  Pump();
}

void TMeterPublisher::OnConnectFailed(int code, int reasonCode, const std::string &message) {
  Connecting = false;
  std::string tls;
  {
    std::lock_guard<std::mutex> lock(TlsProblemLock);
    tls = TlsProblem;
  }
  ReportBroker("meter " + Meter.Name + ": " + RefusalText(Mqtt, code, reasonCode, message, tls) +
               "; readings are stored and will be published when it accepts them");
  RetryLater();
}

void TMeterPublisher::OnLost() {
  if (!IsConnected)
    return;
  IsConnected = false;
  InFlight.clear();
  ReportBroker("meter " + Meter.Name + ": lost the broker " + Mqtt.Broker +
               "; readings are stored and will be published when it returns");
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
  while (IsConnected && InFlight.size() < Window) {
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
  } catch (const std::exception &e) {
    Log("meter " + Meter.Name + ": cannot record what was published: " + e.what());
  }
}

} // namespace orvane
