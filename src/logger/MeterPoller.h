#pragma once

#include "logger/MeterPublisher.h"
#include "logger/Schedule.h"
#include "port/ReadingSession.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace orvane {

// Takes one meter's readings on its schedule and stores each before handing
// it to the publisher. A meter that stops answering is asked to name itself
// again after a pause that doubles up to the schedule's shortest interval;
// its going and its return are each logged once. Everything waits in the
// event loop, so any number of meters are polled side by side.
class TMeterPoller : public QObject {
  Q_OBJECT
public:
  using TClock = std::function<std::chrono::system_clock::time_point()>;

  TMeterPoller(const TMeterConfig &meter, TReadingStore &store, TMeterPublisher &publisher,
               TMeterPublisher::TLog log, TClock clock = std::chrono::system_clock::now, QObject *parent = nullptr);

  void Start();

  static constexpr int IdentifySilenceMs = 2000; // "quantum" and its acknowledgement take 35 ms at 2400 baud
  static constexpr int ReplySilenceMs = 10000;   // as orvane-read waits by default

private:
  void Wake();
  void Next();
  void Ask(std::optional<TRequestKind> request);
  void Took(std::optional<TRequestKind> request, TSessionEnd end);
  void Lost(const std::string &why);
  void Arm();
  std::time_t Now() const { return std::chrono::system_clock::to_time_t(Clock()); }

  const TMeterConfig &Meter;
  TReadingStore &Store;
  TMeterPublisher &Publisher;
  TMeterPublisher::TLog Log;
  TClock Clock;
  std::unique_ptr<TReadingSession> Session;
  TSchedule Schedule;
  QTimer Timer;
  std::deque<TRequestKind> Waiting;
  bool Busy = false;
  bool Away = false;
  int RetrySeconds = 1;
  std::time_t RetryAt = 0;
};

} // namespace orvane
