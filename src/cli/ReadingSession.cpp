#include "cli/ReadingSession.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace orvane {

namespace {
constexpr std::uint8_t SUB = 0x1A;
}

TReadingSession::TReadingSession(TPortMap map, int comNumber, int silenceMs)
    : Port(std::move(map)), SilenceMs(silenceMs) {
  Port.SetComNumber(comNumber);
  Port.OnPortOpen = [this] { Protocol.SendIdentify(); };
  Port.OnTriggerAvail = [this](int count) { BytesAvailable(count); };
  Port.OnPortClose = [this] { Lost = Lost || Stage != Phase::Done; };
  Port.OnError = [this](const std::string &message) {
    LastProblem = message;
    Lost = true;
  };
}

TReadingSession::~TReadingSession() { Port.Close(); }

void TReadingSession::Open() {
  Port.Open();
  SinceLastByte.start();
}

void TReadingSession::BytesAvailable(int count) {
  for (int i = 0; i < count && Stage != Phase::Done; ++i) {
    Next = Port.GetChar();
    SinceLastByte.restart();
    Protocol.ComPortTriggerAvail(1);
    if (Next == SUB && Stage == Phase::Data) {
      // A meter that never named itself still ends its reply: show it here,
      // where the window would only try to identify it.
      if (MeterData.MeterKind == mkUnknown)
        Protocol.ShowReading();
      Stage = Phase::Done;
    }
  }
}

bool TReadingSession::WaitUntil(const std::function<bool()> &done, int silenceMs) {
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || Lost || SinceLastByte.elapsed() >= silenceMs)
      loop.quit();
  });
  tick.start();
  if (!done() && !Lost)
    loop.exec();
  return done();
}

bool TReadingSession::Identify(int silenceMs) {
  SinceLastByte.restart();
  return WaitUntil([this] { return !Protocol.AckPending && MeterData.MeterKind != mkUnknown; }, silenceMs);
}

TSessionEnd TReadingSession::Request(TRequestKind kind) {
  if (Lost)
    return TSessionEnd::Disconnected;
  Stage = Phase::Data;
  try {
    Protocol.SendRequest(kind);
  } catch (const std::exception &e) { // the line took no command
    LastProblem = e.what();
    return TSessionEnd::Disconnected;
  }
  SinceLastByte.restart();
  if (!WaitUntil([this] { return Stage == Phase::Done; }, SilenceMs))
    return Lost ? TSessionEnd::Disconnected : TSessionEnd::NoAnswer;
  switch (MeterData.DataState) {
  case dsOk:
    return TSessionEnd::Reading;
  case dsNoData:
    return TSessionEnd::NoData;
  default:
    return TSessionEnd::DataError;
  }
}

} // namespace orvane
