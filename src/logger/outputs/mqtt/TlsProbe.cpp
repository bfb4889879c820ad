#include "logger/outputs/mqtt/TlsProbe.h"

#include "logger/HostPort.h"

#include "platform/SafeFile.h"
#include "platform/SocketWait.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace orvane {

namespace {

using TKind = TTlsVerdict::TKind;

constexpr int ConnectSeconds = 5;
constexpr int HandshakeSeconds = 5;
constexpr int AlertSeconds = 1; // a broker that refuses our certificate says so at once

struct TFree {
  void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
  void operator()(SSL *ssl) const { SSL_free(ssl); }
  void operator()(BIO *bio) const { BIO_free_all(bio); }
};

std::string ReasonText(unsigned long error) {
  if (ERR_GET_LIB(error) == ERR_LIB_SYS) // the system's own error code
    return SystemErrorText(ERR_GET_REASON(error));
  const char *reason = ERR_reason_error_string(error);
  return reason ? reason : "error " + std::to_string(ERR_GET_REASON(error));
}

bool IsAddress(const std::string &host) {
  return host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos;
}

// What an OpenSSL error stack says about the other side, after the handshake started.
TTlsVerdict Judge(SSL *ssl, unsigned long error, bool gaveCertificate) {
  if (error == 0)
    return {TKind::Failed, "the connection was closed"};
  switch (ERR_GET_REASON(error)) {
  case SSL_R_CERTIFICATE_VERIFY_FAILED:
    return {TKind::ServerUntrusted, X509_verify_cert_error_string(SSL_get_verify_result(ssl))};
  case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
    return {TKind::ClientCertRequired, ReasonText(error)};
  case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
  case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
  case SSL_R_SSLV3_ALERT_NO_CERTIFICATE:
  case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
  case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
  case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
  case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
  case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
  case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
    // Without a certificate of ours, these answers mean the broker wants one.
    return {gaveCertificate ? TKind::ClientCertRefused : TKind::ClientCertRequired, ReasonText(error)};
  default:
    return {TKind::Failed, ReasonText(error)};
  }
}

using TDeadline = std::chrono::steady_clock::time_point;
TDeadline SecondsFromNow(int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); }

// Waits for the connection's socket until the deadline: whether it is ready.
// Not OpenSSL's BIO_wait: it takes a time_t, whose size a program built with
// a 64-bit one (armhf) and Debian 12's armhf libcrypto do not share.
bool Wait(BIO *bio, bool forWriting, TDeadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 && WaitForSocket(static_cast<int>(BIO_get_fd(bio, nullptr)), forWriting,
                                   static_cast<int>(std::min<long long>(left, 60'000)));
}

// Runs an SSL call on a non-blocking connection until it is done or the time is up.
template <typename Call> int Until(SSL *ssl, BIO *bio, TDeadline deadline, Call call) {
  for (;;) {
    const int rc = call();
    if (rc > 0)
      return rc;
    const int why = SSL_get_error(ssl, rc);
    if ((why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) ||
        !Wait(bio, why == SSL_ERROR_WANT_WRITE, deadline))
      return rc;
  }
}

// Opens the TCP connection: nothing, or why it failed in the system's words.
std::string Connect(BIO *connection) {
  const TDeadline deadline = SecondsFromNow(ConnectSeconds);
  for (;;) {
    if (BIO_do_connect(connection) > 0)
      return {};
    if (!BIO_should_retry(connection)) {
      // The system's reason ("Connection refused") lies under the BIO's own.
      std::string why = "the connection failed";
      for (unsigned long error; (error = ERR_get_error()) != 0;)
        if (ERR_GET_LIB(error) == ERR_LIB_SYS || why == "the connection failed")
          why = ReasonText(error);
      return why;
    }
    if (!Wait(connection, true, deadline))
      return "no answer within " + std::to_string(ConnectSeconds) + " s";
  }
}

} // namespace

TTlsVerdict ProbeTls(const TTlsEndpoint &endpoint) {
  // The error texts are loaded when they are first wanted, here.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  ERR_clear_error();
  std::unique_ptr<SSL_CTX, TFree> context(SSL_CTX_new(TLS_client_method()));
  if (!context)
    return {TKind::Failed, ReasonText(ERR_get_error())};
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  if (!endpoint.CaFile.empty() && SSL_CTX_load_verify_locations(context.get(), endpoint.CaFile.c_str(), nullptr) != 1)
    return {TKind::Failed, "ca_file: " + ReasonText(ERR_get_error())};
  if (!endpoint.CertFile.empty() &&
      (SSL_CTX_use_certificate_chain_file(context.get(), endpoint.CertFile.c_str()) != 1 ||
       SSL_CTX_use_PrivateKey_file(context.get(), endpoint.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1))
    return {TKind::Failed, "cert_file, key_file: " + ReasonText(ERR_get_error())};

  const std::string address = HostPortText(endpoint.Host, endpoint.Port);
  BIO *connection = BIO_new_connect(address.c_str());
  if (!connection)
    return {TKind::Failed, ReasonText(ERR_get_error())};
  std::unique_ptr<SSL, TFree> ssl(SSL_new(context.get()));
  if (!ssl) {
    BIO_free_all(connection);
    return {TKind::Failed, ReasonText(ERR_get_error())};
  }
  BIO_set_nbio(connection, 1);
  SSL_set_bio(ssl.get(), connection, connection); // the SSL owns it from here
  if (const std::string why = Connect(connection); !why.empty())
    return {TKind::Unreachable, why};

  // The broker's certificate must name the host, as the MQTT connection checks.
  if (IsAddress(endpoint.Host))
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), endpoint.Host.c_str());
  else {
    SSL_set1_host(ssl.get(), endpoint.Host.c_str());
    SSL_set_tlsext_host_name(ssl.get(), endpoint.Host.c_str());
  }
  const bool gaveCertificate = !endpoint.CertFile.empty();
  ERR_clear_error();
  const int handshake =
      Until(ssl.get(), connection, SecondsFromNow(HandshakeSeconds), [&] { return SSL_connect(ssl.get()); });
  if (handshake <= 0) {
    const int why = SSL_get_error(ssl.get(), handshake);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE)
      return {TKind::Failed, "no TLS answer within " + std::to_string(HandshakeSeconds) + " s"};
    return Judge(ssl.get(), ERR_get_error(), gaveCertificate);
  }

  // A broker that wants the MQTT connect waits; one that refused us alerts.
  char byte;
  ERR_clear_error();
  const int read =
      Until(ssl.get(), connection, SecondsFromNow(AlertSeconds), [&] { return SSL_read(ssl.get(), &byte, 1); });
  if (read > 0)
    return {TKind::Accepted, ""};
  const int why = SSL_get_error(ssl.get(), read);
  if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE)
    return {TKind::Accepted, ""};
  return Judge(ssl.get(), ERR_get_error(), gaveCertificate);
}

} // namespace orvane
