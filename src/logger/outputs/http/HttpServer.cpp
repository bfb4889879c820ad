/*
 * Runs the embedded CivetWeb server and answers its requests. Start gives CivetWeb this object as
 * user data, by which the static callbacks Request and InitTls find it again. Request calls
 * Handle, which checks the credentials, routes the target and answers from the assets, the page
 * state or the reading store. An event stream stays in Stream, on its request thread, until the
 * client goes or Stop ends it. State and Store are held by reference, so both must outlive the
 * server.
 */
#include "logger/outputs/http/HttpServer.h"

#include "logger/HostPort.h"

#include "logger/outputs/http/HttpRoutes.h"

#include <civetweb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvane {

namespace {

using TKind = THttpRoute::TKind;

const char *Reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 503:
    return "Service Unavailable";
  default:
    return "Error";
  }
}

// What every answer says of itself: nothing is cached, guessed or framed, and
// the page runs only its own scripts.
constexpr const char *SafetyHeaders = "X-Content-Type-Options: nosniff\r\n"
                                      "X-Frame-Options: DENY\r\n"
                                      "Referrer-Policy: no-referrer\r\n"
                                      "Content-Security-Policy: default-src 'self'; img-src 'self' data:\r\n";

// extra must be whole header lines, each with its own \r\n, because it is put straight between the
// fixed headers.
void Send(mg_connection *connection, int status, const std::string &type, const std::string &body,
          const std::string &extra = {}) {
  // HEAD gets the headers of the same GET, Content-Length included, but no body.
  const bool head = std::string_view(mg_get_request_info(connection)->request_method) == "HEAD";
  // An extra that brings its own Cache-Control replaces the no-store default, so an answer never
  // carries both.
  const bool cached = extra.find("Cache-Control") != std::string::npos;
  // Sizes as text: Windows's printf format rules know no %zu.
  mg_printf(connection, "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %s\r\n%s%s%sConnection: close\r\n\r\n",
            status, Reason(status), type.c_str(), std::to_string(body.size()).c_str(),
            cached ? "" : "Cache-Control: no-store\r\n", SafetyHeaders, extra.c_str());
  if (!head)
    mg_write(connection, body.data(), body.size());
}

void SendError(mg_connection *connection, int status, const std::string &message, const std::string &extra = {}) {
  Send(connection, status, "text/plain; charset=utf-8", message + "\n", extra);
}

// Compares without telling, by its time, how much of a secret was right.
bool SameSecret(std::string_view a, std::string_view b) {
  // A wrong length settles the result at once, yet the loop still runs over the whole of a, the
  // text the client sent.
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  // The index into b wraps: with 5 characters in a and 3 in b it goes 0, 1, 2, 0, 1 and never past
  // the end.
  for (std::size_t i = 0; i < a.size(); ++i)
    differ |= static_cast<unsigned char>(a[i] ^ b[i % (b.empty() ? 1 : b.size())]);
  // An empty b matches nothing, not even an empty a, so an empty configured password admits
  // nobody.
  return differ == 0 && !b.empty();
}

} // namespace

THttpServer::THttpServer(const THttpConfig &config, std::string password, TPageState &state,
                         const TReadingStore &store, TAssets assets)
    : Config(config), Password(std::move(password)), State(state), Store(store), Assets(std::move(assets)) {}

// Ends the server's threads before the members they use are destroyed; does nothing when Start
// never ran or Stop already did.
THttpServer::~THttpServer() { Stop(); }

void THttpServer::Start() {
#if !defined(ORVANE_CIVETWEB_TLS)
  // Refuses at the start, where the alternative would be a page that is configured for TLS and
  // cannot offer it.
  if (Config.Secure())
    throw std::runtime_error("the page cannot serve TLS: this orvane-logger was built with the system's CivetWeb, "
                             "which fails with OpenSSL 3; build it with CivetWeb's source (see the README), or "
                             "leave out cert_file and key_file");
#endif
  const std::string ports = HostPortText(Config.Host, Config.Port) + (Config.Secure() ? "s" : "");
  // An open stream keeps its thread. With 10 streams allowed there are 18 threads, and 8 stay free
  // for other requests even when every stream is taken.
  const std::string threads = std::to_string(Config.Streams + RequestThreads);
  // Name and value pairs, ended by nullptr. They point into ports and threads, so those strings
  // must live until mg_start2 has returned.
  const char *options[] = {"listening_ports", ports.c_str(),
                           "num_threads", threads.c_str(),
                           "request_timeout_ms", "10000",
                           "max_request_size", "8192",
                           "enable_keep_alive", "no",
                           "enable_directory_listing", "no",
                           // The routes decode the path themselves: decoded in place, a %00 would cut it short.
                           "decode_url", "no",
                           nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = &THttpServer::Request;
  if (Config.Secure())
    callbacks.init_ssl = &THttpServer::InitTls;
  char error[256] = {};
  unsigned code = 0;
  mg_init_data init{&callbacks, this, options};
  mg_error_data errors{&code, error, sizeof error};
  Context = mg_start2(&init, &errors);
  // The message leaves out the "s" added for TLS, so it shows the address as configured.
  if (!Context)
    throw std::runtime_error("the page cannot listen on " + ports.substr(0, ports.size() - (Config.Secure() ? 1 : 0)) +
                             ": " + (error[0] ? error : "the address is in use or not this machine's"));
}

void THttpServer::Stop() {
  if (!Context)
    return;
  // Set before Close: a stream that Close wakes must find the flag, or it would go round again,
  // and EventsAfter no longer waits once the state is closed.
  Stopping = true;
  State.Close(); // every event stream ends
  // CivetWeb's listener looks at its stop flag between waits of 2 s: a
  // connection of our own wakes it at once.
  const int port = Port();
  const std::string host = Config.Host == "0.0.0.0" ? "127.0.0.1" : Config.Host == "::" ? "::1" : Config.Host;
  std::atomic<bool> stopped{false};
  // mg_stop returns only when CivetWeb's threads have ended, so it runs on a thread of its own
  // while this one makes the wake-up connections.
  std::thread stopper([this, &stopped] {
    mg_stop(Context);
    stopped = true;
  });
  // At most 40 rounds with 50 ms of sleep each, about 2 s; after that the join simply waits for
  // mg_stop.
  for (int i = 0; i < 40 && !stopped; ++i) {
    char error[64];
    if (mg_connection *wake = mg_connect_client(host.c_str(), port, 0, error, sizeof error))
      mg_close_connection(wake);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stopper.join();
  // Only after the join, since the stopper thread reads Context.
  Context = nullptr;
}

int THttpServer::Port() const {
  // One entry is enough: Start configures a single address. Without a running server the port is
  // 0.
  mg_server_port ports[1] = {};
  return Context && mg_get_server_ports(Context, 1, ports) == 1 ? ports[0].port : 0;
}

// CivetWeb takes 1 as "the certificate is set up" and -1 as a failure that stops the start. The
// last check makes sure that the key belongs to the certificate; the first step that fails skips
// the rest.
int THttpServer::InitTls(void *context, void *self) {
  auto *server = static_cast<THttpServer *>(self);
  auto *tls = static_cast<SSL_CTX *>(context);
  return SSL_CTX_use_certificate_chain_file(tls, server->Config.CertFile.c_str()) == 1 &&
                 SSL_CTX_use_PrivateKey_file(tls, server->Config.KeyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                 SSL_CTX_check_private_key(tls) == 1
             ? 1
             : -1;
}

// CivetWeb is C code, so no exception may leave this callback. The status returned is not zero,
// which tells CivetWeb that the request is answered; on 0 it would go on to handle it itself.
int THttpServer::Request(mg_connection *connection) {
  auto *self = static_cast<THttpServer *>(mg_get_user_data(mg_get_context(connection)));
  try {
    return self->Handle(connection);
  } catch (const std::exception &) {
    SendError(connection, 500, "the page could not be made");
    return 500;
  }
}

bool THttpServer::Authorized(mg_connection *connection) const {
  if (Config.User.empty())
    return true;
  const char *header = mg_get_header(connection, "Authorization");
  if (!header || std::string_view(header).substr(0, 6) != "Basic ")
    return false;
  const auto decoded = DecodeBase64(std::string_view(header).substr(6));
  if (!decoded)
    return false;
  // Split at the first colon, so a password may contain more: "ann:a:b" is user "ann" with
  // password "a:b".
  const std::size_t colon = decoded->find(':');
  // A single & on purpose: the password is compared even when the name is wrong, which && would
  // skip.
  return colon != std::string::npos && SameSecret(decoded->substr(0, colon), Config.User) &
                                           SameSecret(decoded->substr(colon + 1), Password);
}

int THttpServer::Handle(mg_connection *connection) {
  const mg_request_info *request = mg_get_request_info(connection);
  // Comes before routing, so without credentials an unknown path gets 401 like any other.
  if (!Authorized(connection)) {
    SendError(connection, 401, "a user and password are wanted", "WWW-Authenticate: Basic realm=\"orvane-logger\"\r\n");
    return 401;
  }
  std::string target = request->local_uri_raw ? request->local_uri_raw : "";
  const THttpRoute route =
      RouteRequest(request->request_method, target, [this](const std::string &name) { return State.IsMeter(name); });
  switch (route.Kind) {
  case TKind::Page:
    Send(connection, 200, "text/html; charset=utf-8", Assets.Page);
    break;
  case TKind::Script:
    Send(connection, 200, "text/javascript; charset=utf-8", Assets.Script);
    break;
  case TKind::Style:
    Send(connection, 200, "text/css; charset=utf-8", Assets.Style);
    break;
  case TKind::Icon:
    Send(connection, 200, "image/x-icon", Assets.Icon, "Cache-Control: max-age=86400\r\n");
    break;
  case TKind::ChartJs: {
    // Read anew for each request, so an updated library needs no restart. A missing file leaves
    // the text empty and ends in the 404 below.
    std::ifstream file(Assets.ChartJsFile, std::ios::binary);
    std::ostringstream library;
    library << file.rdbuf();
    if (library.str().empty())
      SendError(connection, 404, "the charting library is not installed on this machine, so the page shows no charts "
                                 "(on Debian: libjs-chart.js)");
    else // the same file until the system updates it
      Send(connection, 200, "text/javascript; charset=utf-8", library.str(), "Cache-Control: max-age=86400\r\n");
    break;
  }
  case TKind::Meters:
    Send(connection, 200, "application/json", State.MetersJson());
    break;
  case TKind::Metrics:
    Send(connection, 200, "text/plain; version=0.0.4; charset=utf-8", State.MetricsText());
    break;
  case TKind::Days: {
    std::string json = "[";
    // While json is just "[" its size is 1 and the first day gets no comma. The days go in
    // unescaped, so they must hold no quote or backslash.
    for (const auto &day : Store.Days(route.Meter))
      json += (json.size() > 1 ? ",\"" : "\"") + day + "\"";
    Send(connection, 200, "application/json", json + "]");
    break;
  }
  case TKind::Day: {
    const auto readings = Store.ReadDay(route.Meter, route.Day);
    // Fetched once, so the loop below does not take the state's lock. A meter removed since
    // routing gives no labels.
    const auto labels = State.LabelsOf(route.Meter);
    std::string json = "[";
    // A guess of 256 bytes a reading to save reallocations: 1000 readings reserve 256,000 bytes.
    // Longer ones still fit, as the string grows.
    json.reserve(readings.size() * 256);
    for (const auto &reading : readings) {
      if (json.size() > 1)
        json += ",\n";
      AppendReadingJson(json, reading, route.Meter, labels);
    }
    json += "]";
    Send(connection, 200, "application/json", json);
    break;
  }
  case TKind::DayCsv:
    Send(connection, 200, "text/csv; charset=windows-1252", Store.DayExportText(route.Meter, route.Day),
         "Content-Disposition: attachment; filename=\"" + route.Meter + "-" + route.Day + ".csv\"\r\n");
    break;
  case TKind::Events:
    return Stream(connection);
  default:
    // The error kinds carry their own status and message from routing.
    SendError(connection, route.Status, route.Message);
    return route.Status;
  }
  return 200;
}

// fetch_add returns the count before this stream: with 2 allowed, the third caller sees 2 and is
// refused. Adding and reading in one step keeps two callers from both taking the last place.
int THttpServer::Stream(mg_connection *connection) {
  // A place among the streams, or a refusal: the other requests keep threads of their own.
  if (Streams.fetch_add(1) >= Config.Streams) {
    --Streams;
    SendError(connection, 503, "too many event streams are open");
    return 503;
  }
  // Counted before the first byte goes: whatever happens after a client has
  // that byte reaches it.
  std::uint64_t seen = State.NewestEvent();
  // There is no Content-Length, as the end of the connection ends the stream. The retry line has
  // the browser wait 2000 ms before it connects again.
  mg_printf(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n%s"
                        "Connection: close\r\n\r\nretry: 2000\n\n",
            SafetyHeaders);
  // A comment every few seconds finds a client that has gone, so its place
  // is free again soon, and keeps proxies from closing the stream.
  while (!Stopping) {
    // Moves seen on to the newest event it returns, so the next round neither repeats nor skips
    // one.
    std::string events = State.EventsAfter(seen, std::chrono::seconds(3));
    if (events.empty())
      events = ":\n\n";
    // Stopping is asked again because the wait may have ended through Close.
    if (Stopping || mg_write(connection, events.data(), events.size()) <= 0)
      break;
  }
  --Streams;
  return 200;
}

} // namespace orvane
