#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {

// Posts one request at a time on a thread of its own, so the logger's loop
// never waits for a server; each answer is told on the loop's thread.
class THttpPoster : public QObject {
  Q_OBJECT
public:
  struct TRequest {
    std::string Host;
    int Port = 0;
    bool Tls = false;
    std::string CaFile; // with Tls: the server's certificate is checked against it and must name Host
    std::string Target; // "/write?db=lab"
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
  };
  struct TAnswer {
    int Status = 0;     // 0: no answer, see Error
    std::string Error;  // why there was no answer
    std::string Body;   // the first few hundred bytes of it
  };
  static constexpr int AnswerTimeoutMs = 10000;

  explicit THttpPoster(QObject *parent = nullptr);
  // Goes at once: an answer still under way is not waited for, nor told.
  ~THttpPoster() override;
  // Whether a request is under way.
  bool Busy() const { return Waiting; }
  void Post(TRequest request, std::function<void(TAnswer)> answered);

private:
  // What the thread shares with its poster, and keeps while it finishes alone.
  struct TShared {
    std::mutex Lock;
    std::condition_variable Wake;
    std::optional<TRequest> Next;
    THttpPoster *Poster = nullptr; // none once the poster is gone: tell nothing
  };
  static void Run(std::shared_ptr<TShared> shared);
  static TAnswer Send(const TRequest &request);
  void Answered(TAnswer answer);

  std::shared_ptr<TShared> Shared;
  std::thread Thread;
  std::function<void(TAnswer)> OnAnswer;
  bool Waiting = false;
};

} // namespace orvane
