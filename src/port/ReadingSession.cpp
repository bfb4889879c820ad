#include "port/ReadingSession.h"

#include <QEventLoop>

#include <algorithm>
#include <stdexcept>

namespace orvane {

TReadingSession::TReadingSession(TPortMap map, int comNumber) : Port(std::move(map)) {
  Port.SetComNumber(comNumber);
  Port.OnPortOpen = [this] { Protocol.SendIdentify(); };
  Port.OnTriggerAvail = [this](std::string_view bytes) {
    SinceLastByte.restart();
    Protocol.TakeBytes(bytes);
    Check();
  };
  Port.OnPortClose = [this] {
    Protocol.PortClosed();
    Lost = Lost || !Finished || AwaitingData;
    Check();
  };
  Port.OnError = [this](const std::string &message) {
    LastProblem = message;
    Lost = true;
    Check();
  };
  Silence.setSingleShot(true);
  Silence.setTimerType(Qt::PreciseTimer); // a coarse timer may end the silence 5% early
  QObject::connect(&Silence, &QTimer::timeout, [this] {
    // Bytes handled since the timer started moved the silence on.
    const qint64 left = SilenceMs - SinceLastByte.elapsed();
    if (left > 0)
      Silence.start(static_cast<int>(left));
    else
      EndWait();
  });
}

TReadingSession::~TReadingSession() {
  Over = nullptr;
  Port.Close();
}

void TReadingSession::Open() {
  Lost = false;
  LastProblem.clear();
  Finished.reset();
  AwaitingData = false;
  SinceLastByte.start();
  Requested = std::chrono::system_clock::now();
  Port.Open();
}

void TReadingSession::Close() { Port.Close(); }

void TReadingSession::ShowReading(TReading reading) {
  // A letter shows a reading early; the reply still ends with its end byte.
  if (AwaitingData && reading.Ended) {
    Finished = std::move(reading);
    AwaitingData = false;
  }
}

void TReadingSession::Await(std::function<bool()> done, int silenceMs, std::function<void()> over) {
  Done = std::move(done);
  Over = std::move(over);
  SilenceMs = silenceMs;
  const qint64 left = std::max<qint64>(0, silenceMs - SinceLastByte.elapsed());
  if (Done() || Lost || left == 0)
    return EndWait();
  Silence.start(static_cast<int>(left));
}

void TReadingSession::Check() {
  if (Over && (Lost || Done()))
    EndWait();
}

void TReadingSession::EndWait() {
  Silence.stop();
  Done = nullptr;
  if (auto over = std::exchange(Over, nullptr))
    over();
}

void TReadingSession::AwaitIdentify(int silenceMs, std::function<void(bool)> done) {
  const auto identified = [this] { return !Protocol.AckPending() && MeterData.GetMeterKind() != mkUnknown; };
  Await(identified, silenceMs, [identified, done = std::move(done)] { done(identified()); });
}

TSessionEnd TReadingSession::ReadingEnd() const {
  if (!Finished)
    return Lost ? TSessionEnd::Disconnected : TSessionEnd::NoAnswer;
  switch (Finished->State) {
  case dsOk:
    return TSessionEnd::Reading;
  case dsNoData:
    return TSessionEnd::NoData;
  default:
    return TSessionEnd::DataError;
  }
}

void TReadingSession::AwaitReading(TRequestKind kind, int silenceMs, std::function<void(TSessionEnd)> done) {
  Finished.reset();
  if (Lost || !Port.IsOpen())
    return done(TSessionEnd::Disconnected);
  AwaitingData = true;
  Requested = std::chrono::system_clock::now();
  try {
    Protocol.SendRequest(kind);
  } catch (const std::exception &e) { // the line took no command
    AwaitingData = false;
    LastProblem = e.what();
    return done(TSessionEnd::Disconnected);
  }
  SinceLastByte.restart();
  Await([this] { return Finished.has_value(); }, silenceMs,
        [this, done = std::move(done)] {
          AwaitingData = false;
          done(ReadingEnd());
        });
}

void TReadingSession::AwaitTaking(std::optional<TRequestKind> request, int replySilenceMs,
                                  std::function<void(TTaking)> done) {
  const auto ask = [this, request, replySilenceMs, done](bool identified) {
    if (!request)
      return done({Meter() == mkUnknown ? TSessionEnd::NoAnswer : TSessionEnd::Reading, identified});
    AwaitReading(*request, replySilenceMs, [done, identified](TSessionEnd end) { done({end, identified}); });
  };
  if (IsOpen())
    return ask(true); // named when it opened
  Open();
  AwaitIdentify(std::min(replySilenceMs, IdentifySilenceMs), ask);
}

namespace {
// Runs the event loop until the wait calls back.
template <typename Result, typename Start> Result WaitFor(Start start) {
  std::optional<Result> result;
  QEventLoop loop;
  start([&](Result r) {
    result = r;
    loop.quit();
  });
  if (!result)
    loop.exec();
  return *result;
}
} // namespace

bool TReadingSession::Identify(int silenceMs) {
  return WaitFor<bool>([&](auto done) { AwaitIdentify(silenceMs, done); });
}

TSessionEnd TReadingSession::Request(TRequestKind kind, int silenceMs) {
  return WaitFor<TSessionEnd>([&](auto done) { AwaitReading(kind, silenceMs, done); });
}

TTaking TReadingSession::Take(std::optional<TRequestKind> request, int replySilenceMs) {
  return WaitFor<TTaking>([&](auto done) { AwaitTaking(request, replySilenceMs, done); });
}

} // namespace orvane
