#pragma once

#include <string>

namespace orvane {

// What a TLS handshake with the broker shows, with its detail in OpenSSL's
// words. With TLS 1.3 a broker refuses a client certificate only after the
// handshake, in an alert that the MQTT library reads and does not pass on;
// this handshake of its own waits a moment for that alert.
struct TTlsVerdict {
  enum class TKind {
    Accepted,           // the broker took the handshake and our certificate, if any
    Unreachable,        // no TCP connection
    ServerUntrusted,    // its certificate is not vouched for by our CA, or names another host
    ClientCertRefused,  // it refused the certificate we gave
    ClientCertRequired, // it wants a certificate and we gave none
    Failed,             // anything else
  } Kind = TKind::Failed;
  std::string Detail;
};

struct TTlsEndpoint {
  std::string Host; // a name or an address; an IPv6 address without brackets
  int Port = 0;
  std::string CaFile, CertFile, KeyFile;
};

// Blocks for at most a few seconds: run it away from the event loop.
TTlsVerdict ProbeTls(const TTlsEndpoint &endpoint);

} // namespace orvane
