/*
 * Sends HTTP POST requests one after another from a worker thread. Post leaves a request in the
 * shared Next slot and wakes Run, which sends it with Send and queues the answer back to the
 * loop's thread, where Answered hands it to the caller's callback. Lock guards Next and Poster,
 * while OnAnswer and Waiting are touched on the loop's side only. Clearing Poster is how the
 * destructor tells the thread to end.
 */
#include "logger/outputs/influx/HttpPoster.h"

#include "logger/HostPort.h"

#include <civetweb.h>

#include <QMetaObject>

namespace orvane {

THttpPoster::THttpPoster(QObject *parent) : QObject(parent), Shared(std::make_shared<TShared>()) {
  mg_init_library(MG_FEATURES_TLS | MG_FEATURES_IPV6);
  // Set before the thread starts: Run takes a null Poster as the sign to end and would return at
  // once.
  Shared->Poster = this;
  Thread = std::thread(Run, Shared);
}

THttpPoster::~THttpPoster() {
  {
    // Run queues its answer under this lock, so once Poster is cleared nothing more is queued to
    // this object. The lock is released before the join, since Run needs it to see the change and
    // return.
    std::lock_guard<std::mutex> lock(Shared->Lock);
    Shared->Poster = nullptr;
  }
  Shared->Wake.notify_all();
  // A request under way ends within its timeout, alone; a stop does not wait for it.
  if (Waiting)
    Thread.detach();
  else
    Thread.join();
}

// A second call before the answer would replace OnAnswer, so a caller has to wait until Busy() is
// false.
void THttpPoster::Post(TRequest request, std::function<void(TAnswer)> answered) {
  OnAnswer = std::move(answered);
  Waiting = true;
  {
    std::lock_guard<std::mutex> lock(Shared->Lock);
    Shared->Next = std::move(request);
  }
  Shared->Wake.notify_all();
}

void THttpPoster::Answered(TAnswer answer) {
  // Waiting and OnAnswer are both cleared before the callback runs, so it may call Post again from
  // inside.
  Waiting = false;
  if (auto told = std::exchange(OnAnswer, nullptr))
    told(std::move(answer));
}

void THttpPoster::Run(std::shared_ptr<TShared> shared) {
  for (;;) {
    TRequest request;
    {
      std::unique_lock<std::mutex> lock(shared->Lock);
      shared->Wake.wait(lock, [&] { return !shared->Poster || shared->Next; });
      if (!shared->Poster)
        return;
      request = std::move(*shared->Next);
      // A moved-from optional still holds a value; without the reset the next wait would end at
      // once and a hollow request would be sent.
      shared->Next.reset();
    }
    // Sent without the lock, so Post and the destructor do not block on the network.
    TAnswer answer = Send(request);
    std::lock_guard<std::mutex> lock(shared->Lock);
    if (!shared->Poster)
      return;
    // Queued to the loop's thread; the poster cannot go while the lock is held.
    THttpPoster *poster = shared->Poster;
    QMetaObject::invokeMethod(
        poster, [poster, answer = std::move(answer)]() mutable { poster->Answered(std::move(answer)); },
        Qt::QueuedConnection);
  }
}

THttpPoster::TAnswer THttpPoster::Send(const TRequest &request) {
  TAnswer answer;
  char error[256] = "";
  mg_client_options options{};
  options.host = request.Host.c_str();
  options.port = request.Port;
  options.server_cert = request.CaFile.empty() ? nullptr : request.CaFile.c_str();
  options.host_name = request.Host.c_str();
  mg_connection *connection = request.Tls ? mg_connect_client_secure(&options, error, sizeof error)
                                          : mg_connect_client(options.host, options.port, 0, error, sizeof error);
  if (!connection) {
    answer.Error = error[0] ? error : "cannot connect";
    return answer;
  }
  std::string head = "POST " + request.Target + " HTTP/1.1\r\nHost: " + HostPortText(request.Host, request.Port) +
                     "\r\nContent-Length: " + std::to_string(request.Body.size()) +
                     "\r\nConnection: close\r\n";
  for (const auto &[name, value] : request.Headers)
    head += name + ": " + value + "\r\n";
  head += "\r\n";
  const bool sent = mg_write(connection, head.data(), head.size()) == static_cast<int>(head.size()) &&
                    (request.Body.empty() || mg_write(connection, request.Body.data(), request.Body.size()) ==
                                                  static_cast<int>(request.Body.size()));
  if (!sent) {
    answer.Error = "the connection closed while the request was sent";
  } else if (mg_get_response(connection, error, sizeof error, AnswerTimeoutMs) < 0) {
    answer.Error = error[0] ? error : "no answer";
  } else {
    const mg_response_info *info = mg_get_response_info(connection);
    answer.Status = info ? info->status_code : 0;
    char buffer[512];
    const int read = mg_read(connection, buffer, sizeof buffer);
    if (read > 0)
      answer.Body.assign(buffer, static_cast<std::size_t>(read));
  }
  mg_close_connection(connection);
  return answer;
}

} // namespace orvane
