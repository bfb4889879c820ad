#pragma once

#include "logger/Log.h"
#include "logger/ReadingOutput.h"
#include "logger/ReadingStore.h"
#include "logger/Schedule.h"
#include "port/ReadingSession.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace orvane {

// Takes one meter's readings on its schedule, stores each, then tells the
// outputs that the store has grown. It first asks the meter to name itself;
// a meter that stops answering is asked again after a pause that doubles up
// to the schedule's shortest interval, and its going and its return are each
// logged once. Everything waits in the event loop, so any number of meters
// are polled side by side. A stop finishes the reading under way: a reading
// is taken when its reply has ended and it is stored.
class TMeterPoller : public QObject {
  Q_OBJECT
public:
  using TClock = std::function<std::chrono::system_clock::time_point()>;

  TMeterPoller(std::shared_ptr<const TMeterConfig> meter, TReadingStore &store, TOutputs &outputs, TLog log,
               TClock clock = std::chrono::system_clock::now, QObject *parent = nullptr);

  // Called at every wake before anything is asked: whoever watches the wall
  // clock looks at it there.
  std::function<void()> OnWake;
  // The wall clock was set: the calendar's requests are planned again.
  void ClockStepped();

  void Start();
  // Asks nothing more, then calls done: at once when no request is under
  // way, else once its reply has ended and the reading is stored. A reply
  // that has not ended within FinishMs is given up: that reading is not
  // taken, and the log says so.
  void Stop(std::function<void()> done);
  const TMeterConfig &Meter() const { return *Config; }

  static constexpr int ReplySilenceMs = 10000; // as orvane-read waits by default
  // A meter's longest reply, the daily totals, takes about 0.3 s at 2400 baud;
  // the logger's whole stop stays within a second.
  static constexpr int DefaultFinishMs = 500;
  void SetFinishMs(int ms) { FinishMs = ms; }

private:
  void Wake();
  void Next();
  void Ask(std::optional<TRequestKind> request);
  void Took(std::optional<TRequestKind> request, TSessionEnd end);
  void Lost(const std::string &why);
  void Arm();
  void GiveUp();
  void Stopped();
  TMoment Now() const;

  std::shared_ptr<const TMeterConfig> Config;
  TReadingStore &Store;
  TOutputs &Outputs;
  TLog Log;
  TClock Clock;
  TReadingSession Session{TPortMap(), 0};
  TSchedule Schedule;
  QTimer Timer;
  QTimer FinishTimer;
  std::deque<TRequestKind> Waiting;
  std::optional<TRequestKind> Asking; // under way while Busy; none: the meter is asked its name
  std::function<void()> OnStopped;    // set from the stop until it is done
  int FinishMs = DefaultFinishMs;
  bool Stopping = false;
  bool Busy = false;
  bool Away = false;
  bool Named = false; // the meter has answered since the start
  int RetrySeconds = 1;
  std::chrono::milliseconds RetryAt{0}; // on the steady clock
};

} // namespace orvane
