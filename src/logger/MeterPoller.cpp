#include "logger/MeterPoller.h"

#include "logger/ClockWatch.h"

#include "port/PortError.h"
#include "port/PortMap.h"

#include <algorithm>

namespace orvane {

TMeterPoller::TMeterPoller(std::shared_ptr<const TMeterConfig> meter, TReadingStore &store, TOutputs &outputs, TLog log,
                           TClock clock, QObject *parent)
    : QObject(parent), Config(std::move(meter)), Store(store), Outputs(outputs), Log(std::move(log)),
      Clock(std::move(clock)), Schedule(*Config, Now()) {
  Timer.setSingleShot(true);
  Timer.setTimerType(Qt::PreciseTimer);
  connect(&Timer, &QTimer::timeout, this, &TMeterPoller::Wake);
  FinishTimer.setSingleShot(true);
  connect(&FinishTimer, &QTimer::timeout, this, &TMeterPoller::GiveUp);
}

void TMeterPoller::Stop(std::function<void()> done) {
  if (Stopping)
    return;
  Stopping = true;
  Timer.stop();
  Waiting.clear();
  OnStopped = std::move(done);
  if (Busy && Asking)
    return FinishTimer.start(FinishMs);
  Session.Close(); // a meter naming itself is not a reading
  Stopped();
}

void TMeterPoller::GiveUp() {
  Log.Warning("meter " + Config->Name + ": the stop came before its reply to \"" + std::string(RequestTexts(*Asking).Caption) +
      "\" ended: that reading is not taken");
  Session.Close();
  Stopped();
}

void TMeterPoller::Stopped() {
  FinishTimer.stop();
  Busy = false;
  if (auto done = std::exchange(OnStopped, nullptr))
    done();
}

void TMeterPoller::Start() {
  // The meter names itself first: its status and its model are known at once,
  // even when its first request is hours away.
  if (Schedule.DueAt(Now()).empty()) {
    Busy = true;
    return Ask(std::nullopt);
  }
  Wake();
}

TMoment TMeterPoller::Now() const { return {std::chrono::system_clock::to_time_t(Clock()), SteadyNow()}; }

void TMeterPoller::ClockStepped() {
  Schedule.ClockStepped(Now());
  if (!Busy && !Stopping)
    Arm();
}

void TMeterPoller::Wake() {
  if (OnWake)
    OnWake();
  const TMoment now = Now();
  for (TRequestKind request : Schedule.DueAt(now)) {
    Schedule.Done(request, now);
    // One of each kind waits at most: a meter that is slow loses beats, not memory.
    if (!Away && std::find(Waiting.begin(), Waiting.end(), request) == Waiting.end())
      Waiting.push_back(request);
  }
  if (!Busy)
    Next();
}

void TMeterPoller::Next() {
  if (Away && Now().Steady >= RetryAt)
    return Ask(std::nullopt); // only the identify command: is it back?
  if (!Away && !Waiting.empty()) {
    const TRequestKind request = Waiting.front();
    Waiting.pop_front();
    return Ask(request);
  }
  Arm();
}

void TMeterPoller::Arm() {
  const TMoment now = Now();
  auto wait = Schedule.Wait(now);
  if (Away)
    wait = std::min(wait, std::max(RetryAt - now.Steady, std::chrono::milliseconds(0)));
  // A wake a minute at least: the wall clock is looked at, and a step of it
  // re-plans the calendar before the time it planned for.
  Timer.start(static_cast<int>(std::min<long long>(wait.count(), 60 * 1000)));
}

void TMeterPoller::Ask(std::optional<TRequestKind> request) {
  Busy = true;
  Asking = request;
  const bool opening = !Session.IsOpen();
  if (opening) {
    // Numbered afresh at every opening: an adapter plugged in later counts too.
    const TPortChoice port = ChoosePort(Config->Port, TSystemPaths::FromEnvironment());
    Session.SetPort(port.Map, port.Number);
  }
  try {
    Session.AwaitTaking(request, ReplySilenceMs, [this, request, opening](TTaking taking) {
      if (opening)
        Outputs.Tell([&](IReadingOutput &output) { output.MeterNamed(Config->Name, Session.Meter()); });
      Took(request, taking.End);
    });
  } catch (const TPortError &e) {
    Lost(PortProblemText(e, Config->Port));
  } catch (const std::exception &e) {
    Lost(Config->Port + ": " + e.what());
  }
}

void TMeterPoller::Took(std::optional<TRequestKind> request, TSessionEnd end) {
  if (Stopping && !OnStopped)
    return; // given up, or nothing was under way: the stop is over
  const bool answered = end != TSessionEnd::NoAnswer && end != TSessionEnd::Disconnected;
  if (Stopping && !answered)
    return Stopped();
  if (!answered)
    return Lost(end == TSessionEnd::NoAnswer || Session.Problem().empty() ? Config->Port + " does not answer"
                                                                          : Session.Problem());
  if (request) {
    // "Data Error..." and "No Data Available" are stored too: the request was made.
    const TReading &reading = *Session.Result();
    try {
      Store.Append(Config->Name, StampNow(reading, Session.RequestedAt()), ExportText(reading));
      Outputs.Tell([&](IReadingOutput &output) { output.ReadingStored(Config->Name); });
    } catch (const std::exception &) {
      // The store has said why, once; what it could not keep goes nowhere.
    }
  }
  if (Stopping)
    return Stopped();
  if (Away || !Named) {
    if (Away)
      Log("meter " + Config->Name + ": answering again on " + Config->Port);
    Away = false;
    Named = true;
    RetrySeconds = 1;
    Outputs.Tell([&](IReadingOutput &output) { output.StatusChanged(Config->Name, TMeterStatus::Online); });
  }
  Busy = false;
  Next();
}

void TMeterPoller::Lost(const std::string &why) {
  Session.Close(); // opened afresh at the next try, which names the meter again
  Waiting.clear();
  Outputs.Tell([&](IReadingOutput &output) { output.PollFailed(Config->Name); });
  if (!Away) {
    Away = true;
    Log.Warning("meter " + Config->Name + ": no longer answering: " + why + "; trying again with a growing pause");
    Outputs.Tell([&](IReadingOutput &output) { output.StatusChanged(Config->Name, TMeterStatus::Unreachable); });
  }
  RetryAt = Now().Steady + std::chrono::seconds(RetrySeconds);
  RetrySeconds = std::min(RetrySeconds * 2, Schedule.ShortestIntervalSeconds());
  Busy = false;
  Arm();
}

} // namespace orvane
