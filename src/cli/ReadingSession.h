#pragma once

#include "meter/MeterProtocol.h"
#include "meter/OrvaneData.h"
#include "port/ComPort.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// How a session ended; each has its own exit status.
enum class TSessionEnd {
  Reading = 0,     // an intact reading
  WriteFailed = 1, // the reading could not be written
  BadArguments = 2,
  CannotOpen = 3,
  NoAnswer = 4,
  DataError = 5,
  NoData = 6,
  Disconnected = 7,
};

// One conversation with a meter without a window: open the port, identify the
// meter, send one request and wait for the reading the protocol hands on when
// the reply ends, giving up after a silence. Waits sleep in the event loop
// until bytes come or the silence is over. Several sessions may be open at
// once: each one's silence counts from its own last byte.
class TReadingSession : private IMeterView {
public:
  TReadingSession(TPortMap map, int comNumber);
  ~TReadingSession() override;

  // Opens the port and sends the identify command; throws with the port's
  // message when it cannot.
  void Open();
  // Waits for the acknowledgement and the kind word until the port has been
  // silent for silenceMs; whether both came.
  bool Identify(int silenceMs);
  // Sends the request (without a second identify) and waits for the reply.
  TSessionEnd Request(TRequestKind kind, int silenceMs);

  TMeterKind Meter() const { return MeterData.MeterKind; }
  // The reading the reply ended with, once Request has returned.
  const std::optional<TReading> &Result() const { return Finished; }
  const std::string &Problem() const { return LastProblem; }

private:
  bool WaitUntil(const std::function<bool()> &done, int silenceMs);
  void Wake();

  // IMeterView: nothing to show; a reply's end is what is waited for.
  void ClearDisplay() override {}
  void ShowReading(TReading reading) override;
  void SetExportEnabled(bool) override {}
  void SetCaption(const std::string &) override {}

  TComPort Port;
  TOrvaneData MeterData{mkUnknown};
  TMeterProtocol Protocol{MeterData, *this, Port, TUnnamedReply::Show};
  bool AwaitingData = false;
  std::optional<TReading> Finished;
  bool Lost = false;
  QElapsedTimer SinceLastByte;
  std::function<void()> OnProgress; // set while waiting
  std::string LastProblem;
};

} // namespace orvane
