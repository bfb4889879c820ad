#include "logger/outputs/mqtt/MqttConnection.h"

#include <MQTTAsync.h>

#include <QMetaObject>

#include <algorithm>
#include <thread>

namespace orvane {

namespace {
// Between two tries: a broker that is away is tried every second, which costs
// one client nothing and has it back within 2 s of the broker's return; one
// that is up and refuses (a wrong password, a certificate) will not change its
// mind soon, and its tries grow up to a minute apart.
constexpr int AwayRetrySeconds = 1;
constexpr int MaxRetrySeconds = 60;
constexpr int MaxInFlight = 256;    // Paho's own bound, above what the outputs keep in flight
} // namespace

template <typename Call> void TMqttConnection::Post(void *context, Call call) {
  auto *mailbox = static_cast<TMailbox *>(context);
  std::lock_guard<std::mutex> lock(mailbox->Lock);
  if (TMqttConnection *self = mailbox->Receiver)
    QMetaObject::invokeMethod(self, [self, call = std::move(call)]() mutable { call(*self); }, Qt::QueuedConnection);
}

TMqttConnection::TMqttConnection(const TMqttConfig &mqtt, std::string password, TMessage will, TLog log,
                                 QObject *parent)
    : QObject(parent), Mqtt(mqtt), Password(std::move(password)), Will(std::move(will)), Log(std::move(log)) {
  Mailbox->Receiver = this;
  Retry.setSingleShot(true);
  connect(&Retry, &QTimer::timeout, this, &TMqttConnection::Connect);
}

TMqttConnection::~TMqttConnection() {
  {
    std::lock_guard<std::mutex> lock(Mailbox->Lock);
    Mailbox->Receiver = nullptr; // a probe still under way keeps its verdict
  }
  if (!Client)
    return;
  MQTTAsync client = Client;
  if (IsConnected) {
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 0;
    MQTTAsync_disconnect(client, &options);
  }
  MQTTAsync_destroy(&client);
}

void TMqttConnection::Start() {
  // Once, before the first client: the library's own set-up of every
  // algorithm and error text would cost an idle logger a MiB and a half.
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    MQTTAsync_init_options init = MQTTAsync_init_options_initializer;
    init.do_openssl_init = 0;
    MQTTAsync_global_init(&init);
  });
  MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer;
  options.MQTTVersion = Mqtt.Version == 5 ? MQTTVERSION_5 : MQTTVERSION_3_1_1;
  MQTTAsync client = nullptr;
  const int rc = MQTTAsync_createWithOptions(&client, Mqtt.Broker.c_str(), Mqtt.ClientId.c_str(),
                                             MQTTCLIENT_PERSISTENCE_NONE, nullptr, &options);
  if (rc != MQTTASYNC_SUCCESS)
    throw std::runtime_error("cannot make an MQTT client for " + Mqtt.Broker + ": " + MQTTAsync_strerror(rc));
  Client = client;
  const auto lost = [](void *context, char *) { Post(context, [](TMqttConnection &self) { self.Lost(); }); };
  const auto arrived = [](void *context, char *topic, int topicLength, MQTTAsync_message *message) {
    std::string name = topicLength > 0 ? std::string(topic, static_cast<std::size_t>(topicLength)) : std::string(topic);
    std::string payload(static_cast<const char *>(message->payload), static_cast<std::size_t>(message->payloadlen));
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    Post(context, [name = std::move(name), payload = std::move(payload)](TMqttConnection &self) {
      if (self.OnMessage)
        self.OnMessage(name, payload);
    });
    return 1;
  };
  MQTTAsync_setCallbacks(client, Mailbox.get(), lost, arrived, nullptr);
  MQTTAsync_setDeliveryCompleteCallback(client, Mailbox.get(), [](void *context, MQTTAsync_token token) {
    Post(context, [token](TMqttConnection &self) { self.Delivered(token); });
  });
  Connect();
}

void TMqttConnection::Connect() {
  if (!Client || IsConnected || Connecting || Leaving)
    return;
  MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
  will.topicName = Will.Topic.c_str();
  will.message = Will.Payload.c_str();
  will.retained = Will.Retained ? 1 : 0;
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
    options.onSuccess5 = [](void *context, MQTTAsync_successData5 *) {
      Post(context, [](TMqttConnection &self) { self.WasConnected(); });
    };
    options.onFailure5 = [](void *context, MQTTAsync_failureData5 *response) {
      Post(context, [code = response ? response->code : -1, reason = response ? static_cast<int>(response->reasonCode) : 0,
                     text = std::string(response && response->message ? response->message : "")](TMqttConnection &self) {
        self.ConnectFailed(code, reason, text);
      });
    };
  } else {
    options.cleansession = 1;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    options.onSuccess = [](void *context, MQTTAsync_successData *) {
      Post(context, [](TMqttConnection &self) { self.WasConnected(); });
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *response) {
      Post(context, [code = response ? response->code : -1,
                     text = std::string(response && response->message ? response->message : "")](TMqttConnection &self) {
        self.ConnectFailed(code, 0, text);
      });
    };
  }
  options.context = Mailbox.get();
  options.keepAliveInterval = Mqtt.KeepAliveSeconds;
  options.connectTimeout = 10;
  options.will = &will;
  options.maxInflight = MaxInFlight;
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
    ConnectFailed(rc, 0, MQTTAsync_strerror(rc));
  }
}

void TMqttConnection::WasConnected() {
  Connecting = false;
  IsConnected = true;
  RetrySeconds = 1;
  if (Trouble || !EverConnected)
    Log("connected to the broker " + Mqtt.Broker);
  Trouble.reset();
  EverConnected = true;
  if (Leaving) // asked to leave while connecting
    return Leave(std::move(Goodbye), std::move(OnLeft));
  for (const auto &topic : Subscriptions)
    MQTTAsync_subscribe(Client, topic.c_str(), 1, nullptr);
  if (OnConnected)
    OnConnected();
}

void TMqttConnection::ConnectFailed(int code, int reasonCode, const std::string &message) {
  Connecting = false;
  if (Leaving)
    return HaveLeft();
  if (const auto refusal = MqttRefusal(Mqtt, code, reasonCode, message)) {
    Report(*refusal);
    return RetryLater(true);
  }
  if (Mqtt.Secure())
    return Probe(message); // it tries again once it knows
  Report(Unreachable(Mqtt, message));
  RetryLater(false);
}

void TMqttConnection::Report(const TBrokerProblem &problem) {
  // Once when it starts, not at every try; the detail of a later try may differ.
  if (!Trouble || *Trouble != problem.Kind)
    Log.Warning(problem.Text + "; readings are stored and will be published when it accepts them");
  Trouble = problem.Kind;
}

void TMqttConnection::Probe(std::string pahoMessage) {
  // Below MQTT the library tells only that the connection failed: a TLS
  // handshake of our own, on a thread of its own, finds out why.
  std::thread([mailbox = Mailbox, endpoint = TlsEndpointOf(Mqtt), pahoMessage = std::move(pahoMessage)] {
    const TTlsVerdict verdict = ProbeTls(endpoint);
    Post(mailbox.get(), [verdict, pahoMessage](TMqttConnection &self) { self.Probed(verdict, pahoMessage); });
  }).detach();
}

void TMqttConnection::Probed(const TTlsVerdict &verdict, const std::string &pahoMessage) {
  if (Leaving)
    return HaveLeft();
  // A handshake that went through this time: the broker was away a moment.
  const bool away = verdict.Kind == TTlsVerdict::TKind::Accepted;
  Report(away ? Unreachable(Mqtt, pahoMessage) : TlsRefusal(Mqtt, verdict));
  RetryLater(!away);
}

void TMqttConnection::Lost() {
  if (Leaving)
    return HaveLeft();
  if (!IsConnected)
    return;
  IsConnected = false;
  Log.Warning("lost the broker " + Mqtt.Broker + "; readings are stored and will be published when it returns");
  Trouble = TBrokerProblem::TKind::Unreachable; // the tries that follow say nothing new
  if (OnLost)
    OnLost();
  RetryLater(false);
}

void TMqttConnection::RetryLater(bool refused) {
  if (!refused)
    RetrySeconds = std::min(RetrySeconds, AwayRetrySeconds);
  Retry.start(RetrySeconds * 1000);
  RetrySeconds = std::min(RetrySeconds * 2, refused ? MaxRetrySeconds : AwayRetrySeconds);
}

std::optional<int> TMqttConnection::Send(const std::string &topic, const std::string &payload, bool retained) {
  if (!IsConnected)
    return std::nullopt;
  MQTTAsync_message message = MQTTAsync_message_initializer;
  message.payload = const_cast<char *>(payload.data());
  message.payloadlen = static_cast<int>(payload.size());
  message.qos = 1;
  message.retained = retained ? 1 : 0;
  MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
  if (MQTTAsync_sendMessage(Client, topic.c_str(), &message, &response) != MQTTASYNC_SUCCESS)
    return std::nullopt; // the connection is going: its loss brings the rest round again
  return response.token;
}

void TMqttConnection::Subscribe(const std::string &topic) {
  Subscriptions.push_back(topic);
  if (IsConnected)
    MQTTAsync_subscribe(Client, topic.c_str(), 1, nullptr);
}

void TMqttConnection::Delivered(int token) {
  if (OnDelivered)
    OnDelivered(token);
  if (Leaving && token == GoodbyeToken)
    Disconnect(); // acknowledged in order: what went before it is in
}

void TMqttConnection::Leave(std::vector<TMessage> goodbye, std::function<void()> done) {
  Leaving = true;
  OnLeft = std::move(done);
  Retry.stop();
  if (Connecting) {
    Goodbye = std::move(goodbye); // its outcome decides
    return;
  }
  for (const auto &message : goodbye) {
    GoodbyeToken = Send(message.Topic, message.Payload, message.Retained);
    if (!GoodbyeToken)
      return HaveLeft();
  }
  if (!GoodbyeToken)
    Disconnect();
}

void TMqttConnection::Disconnect() {
  if (!IsConnected)
    return HaveLeft();
  IsConnected = false;
  MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
  options.timeout = 0; // nothing is in flight any more; Paho would look again only every 3 s
  options.context = Mailbox.get();
  options.onSuccess = [](void *context, MQTTAsync_successData *) {
    Post(context, [](TMqttConnection &self) { self.HaveLeft(); });
  };
  options.onFailure = [](void *context, MQTTAsync_failureData *) {
    Post(context, [](TMqttConnection &self) { self.HaveLeft(); });
  };
  if (MQTTAsync_disconnect(Client, &options) != MQTTASYNC_SUCCESS)
    HaveLeft();
}

void TMqttConnection::HaveLeft() {
  if (auto left = std::exchange(OnLeft, nullptr))
    left();
}

} // namespace orvane
