#include "cli/ReadingSession.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace orvane {

TReadingSession::TReadingSession(TPortMap map, int comNumber) : Port(std::move(map)) {
  Port.SetComNumber(comNumber);
  Port.OnPortOpen = [this] { Protocol.SendIdentify(); };
  Port.OnTriggerAvail = [this](std::string_view bytes) {
    SinceLastByte.restart();
    Protocol.TakeBytes(bytes);
    Wake();
  };
  Port.OnPortClose = [this] {
    Lost = Lost || !Finished;
    Wake();
  };
  Port.OnError = [this](const std::string &message) {
    LastProblem = message;
    Lost = true;
    Wake();
  };
}

TReadingSession::~TReadingSession() { Port.Close(); }

void TReadingSession::Open() {
  SinceLastByte.start();
  Port.Open();
}

void TReadingSession::ShowReading(TReading reading) {
  // A letter shows a reading early; the reply still ends with its end byte.
  if (AwaitingData && reading.Ended) {
    Finished = std::move(reading);
    AwaitingData = false;
  }
}

void TReadingSession::Wake() {
  if (OnProgress)
    OnProgress();
}

bool TReadingSession::WaitUntil(const std::function<bool()> &done, int silenceMs) {
  const auto silenceLeft = [&] { return std::max<qint64>(0, silenceMs - SinceLastByte.elapsed()); };
  if (done() || Lost || silenceLeft() == 0)
    return done();
  QEventLoop loop;
  QTimer silence;
  silence.setSingleShot(true);
  silence.setTimerType(Qt::PreciseTimer); // a coarse timer may end the silence 5% early
  QObject::connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
  OnProgress = [&] {
    if (done() || Lost)
      loop.quit();
    else
      silence.start(static_cast<int>(silenceLeft()));
  };
  silence.start(static_cast<int>(silenceLeft()));
  loop.exec();
  OnProgress = nullptr;
  return done();
}

bool TReadingSession::Identify(int silenceMs) {
  return WaitUntil([this] { return !Protocol.AckPending && MeterData.MeterKind != mkUnknown; }, silenceMs);
}

TSessionEnd TReadingSession::Request(TRequestKind kind, int silenceMs) {
  if (Lost)
    return TSessionEnd::Disconnected;
  AwaitingData = true;
  try {
    Protocol.SendRequest(kind);
  } catch (const std::exception &e) { // the line took no command
    LastProblem = e.what();
    return TSessionEnd::Disconnected;
  }
  SinceLastByte.restart();
  if (!WaitUntil([this] { return Finished.has_value(); }, silenceMs))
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

} // namespace orvane
