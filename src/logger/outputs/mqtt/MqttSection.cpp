#include "logger/ConfigWords.h"
#include "logger/HostPort.h"
#include "logger/outputs/OutputSection.h"
#include "logger/outputs/mqtt/MqttConfig.h"

namespace orvane {

namespace {

// The host:port after the scheme has a host and a port number.
bool IsBrokerAddress(std::string_view broker) {
  for (std::string_view scheme : {"tcp://", "ssl://", "mqtt://", "mqtts://"})
    if (broker.starts_with(scheme))
      return ParseHostPort(broker.substr(scheme.size())).has_value();
  return false;
}

class TMqttSection : public IOutputSection {
public:
  void Key(const TSectionKey &key) override {
    const std::string &v = key.Value;
    if (key.Is("broker")) {
      Mqtt->Broker = v;
      if (!IsBrokerAddress(v))
        key.Problem("broker wants tcp://HOST:PORT or ssl://HOST:PORT, not \"" + v + "\"");
    } else if (key.Is("version")) {
      if (v == "3.1.1")
        Mqtt->Version = 4;
      else if (v == "5")
        Mqtt->Version = 5;
      else
        key.Problem("version wants 3.1.1 or 5, not \"" + v + "\"");
    } else if (key.Is("client_id")) {
      Mqtt->ClientId = v;
      if (!IsPlainName(v))
        key.Problem("client_id may hold only letters, digits, \"-\" and \"_\", at most 64 of them");
    } else if (key.Is("user")) {
      Mqtt->User = v;
    } else if (key.Is("password_file")) {
      Mqtt->PasswordFile = key.PrivateFile();
    } else if (key.Is("ca_file")) {
      Mqtt->CaFile = key.ReadableFile();
    } else if (key.Is("cert_file")) {
      Mqtt->CertFile = key.ReadableFile();
    } else if (key.Is("key_file")) {
      Mqtt->KeyFile = key.PrivateFile();
    } else if (key.Is("topic_prefix")) {
      Mqtt->TopicPrefix = v;
      if (!IsTopicPrefix(v))
        key.Problem("topic_prefix wants a topic without +, # or a leading or trailing /, not \"" + Printable(v) + "\"");
    } else if (key.Is("discovery")) {
      if (const auto on = key.OnOff())
        Mqtt->Discovery = *on;
    } else if (key.Is("discovery_prefix")) {
      Mqtt->DiscoveryPrefix = v;
      if (!IsTopicPrefix(v))
        key.Problem("discovery_prefix wants a topic without +, # or a leading or trailing /");
    } else if (key.Is("keepalive")) {
      if (const auto seconds = WholeNumber(v, 5, 3600))
        Mqtt->KeepAliveSeconds = *seconds;
      else
        key.Problem("keepalive wants a number of seconds from 5 to 3600, not \"" + v + "\"");
    } else {
      key.Unknown("broker, version, client_id, user, password_file, ca_file, cert_file, key_file, topic_prefix, "
                  "discovery, discovery_prefix and keepalive");
    }
  }

  void Check(const TSectionCheck &check, const TLoggerConfig &) override {
    const TMqttConfig &mqtt = *Mqtt;
    if (mqtt.Broker.empty() && !check.Given("broker"))
      check.Problem(check.SectionLine, "[mqtt] names no broker: give broker = tcp://HOST:1883 or ssl://HOST:8883");
    else if (mqtt.Secure() && mqtt.CaFile.empty())
      check.Problem(check.Line("broker"),
                    "an ssl:// broker needs ca_file, the certificate authority that signed its certificate");
    if (!mqtt.PasswordFile.empty() && mqtt.User.empty())
      check.Problem(check.Line("password_file"), "password_file needs user");
    const std::string certKey = mqtt.CertFile.empty() ? "key_file" : "cert_file";
    if ((!mqtt.CertFile.empty() || !mqtt.KeyFile.empty()) && !mqtt.Secure() && !mqtt.Broker.empty())
      check.Problem(check.Line(certKey), "a client certificate needs an ssl:// broker");
    check.Together("cert_file", !mqtt.CertFile.empty(), "key_file", !mqtt.KeyFile.empty());
  }

  std::shared_ptr<const IOutputConfig> Config() const override { return Mqtt; }

private:
  // A value quoted back without what a terminal would take for its own.
  static std::string Printable(const std::string &value) {
    std::string shown;
    for (char c : value)
      shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return shown;
  }
  std::shared_ptr<TMqttConfig> Mqtt = std::make_shared<TMqttConfig>();
};

} // namespace

std::unique_ptr<IOutputSection> NewMqttSection() { return std::make_unique<TMqttSection>(); }

} // namespace orvane
