/*
 * Turns failures to connect to an MQTT broker into a kind and a sentence for the user, often
 * naming the settings to look at. MqttRefusal reads the codes of a connection answer and
 * TlsRefusal the verdict of a TLS check; Unreachable words the case of a broker that was not
 * reached, for TlsRefusal as well. TlsEndpointOf gathers host, port and certificate files from the
 * same settings. Nothing here connects or keeps state.
 */
#include "logger/outputs/mqtt/BrokerProblem.h"

#include "logger/HostPort.h"

#include "text/IntConvert.h"

namespace orvane {

namespace {
using TKind = TBrokerProblem::TKind;
std::string Broker(const TMqttConfig &mqtt) { return "the broker " + mqtt.Broker; }
} // namespace

std::optional<TBrokerProblem> MqttRefusal(const TMqttConfig &mqtt, int code, int reasonCode,
                                          const std::string &message) {
  // MQTT 3.1.1 return codes 4 and 5; MQTT 5 reason codes 0x86 and 0x87.
  // A broker may answer a wrong password with either.
  if (code == 4 || reasonCode == 0x86 || ((code == 5 || reasonCode == 0x87) && !mqtt.User.empty()))
    return TBrokerProblem{TKind::Credentials, Broker(mqtt) + " refused the user name or password (user \"" + mqtt.User +
                                                  "\", password_file " + mqtt.PasswordFile + ")"};
  // Reached only when no user name is set; with one, the test above has already taken 5 and 0x87
  // as Credentials.
  if (code == 5 || reasonCode == 0x87)
    return TBrokerProblem{TKind::NotAuthorised,
                          Broker(mqtt) + " refused the connection: not authorised, and no user name is given"};
  // What is left are codes 1 to 3 and MQTT 5 reasons from 0x80 up, where that version's failures
  // begin. With code 0, reason 0x85 and no message, the text says "code 133".
  if ((code >= 1 && code <= 3) || reasonCode >= 0x80)
    return TBrokerProblem{TKind::Refused, Broker(mqtt) + " refused the connection (" +
                                              (message.empty() ? "code " + std::to_string(code ? code : reasonCode)
                                                               : message) +
                                              "): check version and client_id"};
  // Neither number is a refusal known here, as with code 0 and reason 0, so there is no problem to
  // tell.
  return std::nullopt;
}

TBrokerProblem TlsRefusal(const TMqttConfig &mqtt, const TTlsVerdict &verdict) {
  using TVerdict = TTlsVerdict::TKind;
  switch (verdict.Kind) {
  case TVerdict::Unreachable:
    return Unreachable(mqtt, verdict.Detail);
  case TVerdict::ServerUntrusted:
    return {TKind::ServerUntrusted, Broker(mqtt) + " presented a certificate that ca_file " + mqtt.CaFile +
                                        " does not vouch for (" + verdict.Detail + ")"};
  case TVerdict::ClientCertRefused:
    return {TKind::ClientCertRefused,
            Broker(mqtt) + " refused our client certificate, cert_file " + mqtt.CertFile + " (" + verdict.Detail + ")"};
  case TVerdict::ClientCertRequired:
    return {TKind::ClientCertRequired, Broker(mqtt) + " wants a client certificate, and none is given: set cert_file "
                                                      "and key_file (" + verdict.Detail + ")"};
  default:
    return {TKind::TlsFailed, Broker(mqtt) + ": the TLS handshake failed" +
                                  (verdict.Detail.empty() ? std::string() : " (" + verdict.Detail + ")")};
  }
}

TBrokerProblem Unreachable(const TMqttConfig &mqtt, const std::string &detail) {
  return {TKind::Unreachable, Broker(mqtt) + " cannot be reached" + (detail.empty() ? "" : " (" + detail + ")")};
}

TTlsEndpoint TlsEndpointOf(const TMqttConfig &mqtt) {
  TTlsEndpoint endpoint;
  // Broker must hold "://"; what follows it is parsed as host and port. If that fails, Host and
  // Port keep the defaults of TTlsEndpoint and no error is raised here.
  if (const auto address = ParseHostPort(mqtt.Broker.substr(mqtt.Broker.find("://") + 3))) {
    endpoint.Host = address->Host;
    endpoint.Port = address->Port;
  }
  endpoint.CaFile = mqtt.CaFile;
  endpoint.CertFile = mqtt.CertFile;
  endpoint.KeyFile = mqtt.KeyFile;
  return endpoint;
}

} // namespace orvane
