#pragma once

#include "logger/outputs/mqtt/MqttConfig.h"
#include "logger/outputs/mqtt/TlsProbe.h"

#include <optional>
#include <string>

namespace orvane {

// Why the broker cannot be used, in words a person can act on. The kind
// decides when a line is due: once when it starts, not at every try.
struct TBrokerProblem {
  enum class TKind {
    Unreachable,
    Credentials,     // the user name or password
    NotAuthorised,   // refused without a user name
    Refused,         // the protocol version or client id
    ServerUntrusted, // its certificate is not vouched for by ca_file
    ClientCertRefused,
    ClientCertRequired,
    TlsFailed,
  } Kind = TKind::Unreachable;
  std::string Text;
};

// The broker's own answer to the connect, when it gave one: an MQTT 3.1.1
// return code (1 to 5) or an MQTT 5 reason code (0x80 and up).
std::optional<TBrokerProblem> MqttRefusal(const TMqttConfig &mqtt, int code, int reasonCode, const std::string &message);
// A connection that failed below MQTT, as a TLS handshake of our own found it.
TBrokerProblem TlsRefusal(const TMqttConfig &mqtt, const TTlsVerdict &verdict);
TBrokerProblem Unreachable(const TMqttConfig &mqtt, const std::string &detail);

// The broker's host and port, and the files TLS takes, from the configuration.
TTlsEndpoint TlsEndpointOf(const TMqttConfig &mqtt);

} // namespace orvane
