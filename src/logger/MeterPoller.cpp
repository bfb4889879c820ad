#include "logger/MeterPoller.h"

#include "port/PortError.h"
#include "port/PortMap.h"

#include <algorithm>

namespace orvane {

TMeterPoller::TMeterPoller(const TMeterConfig &meter, TReadingStore &store, TMeterPublisher &publisher,
                           TMeterPublisher::TLog log, TClock clock, QObject *parent)
    : QObject(parent), Meter(meter), Store(store), Publisher(publisher), Log(std::move(log)), Clock(std::move(clock)),
      Schedule(meter, std::chrono::system_clock::to_time_t(Clock())) {
  Session = std::make_unique<TReadingSession>(TPortMap(), 0);
  Timer.setSingleShot(true);
  Timer.setTimerType(Qt::PreciseTimer);
  connect(&Timer, &QTimer::timeout, this, &TMeterPoller::Wake);
}

void TMeterPoller::Start() { Wake(); }

void TMeterPoller::Wake() {
  const std::time_t now = Now();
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
  if (Away && Now() >= RetryAt)
    return Ask(std::nullopt); // only the identify command: is it back?
  if (!Away && !Waiting.empty()) {
    const TRequestKind request = Waiting.front();
    Waiting.pop_front();
    return Ask(request);
  }
  Arm();
}

void TMeterPoller::Arm() {
  std::time_t at = Schedule.NextDue();
  if (Away)
    at = std::min(at, RetryAt);
  const auto wait = std::chrono::system_clock::from_time_t(at) - Clock();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  Timer.start(static_cast<int>(std::clamp<long long>(ms, 0, 3600 * 1000)));
}

void TMeterPoller::Ask(std::optional<TRequestKind> request) {
  Busy = true;
  const auto send = [this, request] {
    if (!request) // the meter named itself: back
      return Took(std::nullopt, TSessionEnd::Reading);
    Session->AwaitReading(*request, ReplySilenceMs, [this, request](TSessionEnd end) { Took(request, end); });
  };
  if (Session->IsOpen())
    return send();
  try {
    // Numbered afresh at every opening: an adapter plugged in later counts too.
    const TPortChoice port = ChoosePort(Meter.Port, TSystemPaths::FromEnvironment());
    Session->SetPort(port.Map, port.Number);
    Session->Open();
  } catch (const TPortError &e) {
    return Lost(PortProblemText(e, Meter.Port));
  } catch (const std::exception &e) {
    return Lost(Meter.Port + ": " + e.what());
  }
  Session->AwaitIdentify(IdentifySilenceMs, [this, request, send](bool) {
    Publisher.SetMeterKind(Session->Meter());
    if (!request && Session->Meter() == mkUnknown)
      return Lost(Session->Problem().empty() ? Meter.Port + " does not answer" : Session->Problem());
    send();
  });
}

void TMeterPoller::Took(std::optional<TRequestKind> request, TSessionEnd end) {
  if (end == TSessionEnd::NoAnswer || end == TSessionEnd::Disconnected)
    return Lost(end == TSessionEnd::NoAnswer || Session->Problem().empty() ? Meter.Port + " does not answer"
                                                                           : Session->Problem());
  if (request) {
    // "Data Error..." and "No Data Available" are stored too: the request was made.
    const TReading &reading = *Session->Result();
    try {
      Store.Append(Meter.Name, StampNow(reading, Session->RequestedAt()), ExportText(reading));
      Publisher.ReadingStored();
    } catch (const std::exception &) {
      // The store has said why, once; what it could not keep is not published.
    }
  }
  if (Away) {
    Away = false;
    RetrySeconds = 1;
    Log("meter " + Meter.Name + ": answering again on " + Meter.Port);
    Publisher.SetStatus(TMeterStatus::Online);
  }
  Busy = false;
  Next();
}

void TMeterPoller::Lost(const std::string &why) {
  Session->Close(); // opened afresh at the next try, which names the meter again
  Waiting.clear();
  if (!Away) {
    Away = true;
    Log("meter " + Meter.Name + ": no longer answering: " + why + "; trying again with a growing pause");
    Publisher.SetStatus(TMeterStatus::Unreachable);
  }
  RetryAt = Now() + RetrySeconds;
  RetrySeconds = std::min(RetrySeconds * 2, Schedule.ShortestIntervalSeconds());
  Busy = false;
  Arm();
}

} // namespace orvane
