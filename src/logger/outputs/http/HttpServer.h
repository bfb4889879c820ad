#pragma once

#include "logger/outputs/http/HttpConfig.h"
#include "logger/outputs/http/PageState.h"
#include "logger/ReadingStore.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

struct mg_context;
struct mg_connection;

namespace orvane {

// The page, served by CivetWeb on threads of its own: read-only, every
// request routed and checked (HttpRoutes.h) before anything is read, the
// store read for a day's readings, everything else from the page's state.
// Bounded: requests and header blocks of 8 KiB at most, no bodies, and the
// configured event streams at once beside the other requests. A connection
// waits for its whole request header (and its TLS handshake) in the listening
// thread, as CivetWeb is built here, and takes one of the request threads only
// then: clients that send slowly or nothing hold none, and each is let go
// 10 s after it came. With a user, every request must bring the password
// (HTTP Basic, so TLS when it faces a network). The threads are made at the
// start, so the streams served at once are the configuration's to set: each
// costs memory while it waits.
class THttpServer {
public:
  struct TAssets {
    std::string Page, Script, Style, Icon; // built into the program
    std::string ChartJsFile;         // the charting library, read from where it is installed when asked for
  };
  static constexpr int RequestThreads = 8; // beside the streams

  THttpServer(const THttpConfig &config, std::string password, TPageState &state, const TReadingStore &store,
              TAssets assets);
  ~THttpServer();
  // Throws with the reason when it cannot listen.
  void Start();
  void Stop();
  // The port it listens on: the configured one, or the one given for port 0.
  int Port() const;

private:
  static int Request(mg_connection *connection);
  static int InitTls(void *context, void *self);
  int Handle(mg_connection *connection);
  bool Authorized(mg_connection *connection) const;
  int Stream(mg_connection *connection);

  const THttpConfig Config;
  const std::string Password;
  TPageState &State;
  const TReadingStore &Store;
  const TAssets Assets;
  mg_context *Context = nullptr;
  std::atomic<int> Streams{0};
  std::atomic<bool> Stopping{false};
};

} // namespace orvane
