#pragma once

#include "meter/MeterProtocol.h"
#include "meter/OrvaneData.h"
#include "port/ComPort.h"

#include <QElapsedTimer>

#include <functional>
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
// meter, send one request and wait for its end byte, giving up after a silence.
// The reading record and the protocol are the window's own.
class TReadingSession : private IMeterView, private IMeterPort {
public:
  TReadingSession(TPortMap map, int comNumber, int silenceMs);
  ~TReadingSession() override;

  // Opens the port; throws with the port's message when it cannot.
  void Open();
  // Waits for the acknowledgement and the kind word, at most the given
  // silence; whether both came.
  bool Identify(int silenceMs);
  // Sends the request (without a second identify) and waits for the reply.
  TSessionEnd Request(TRequestKind kind);

  TOrvaneData &Reading() { return MeterData; }
  const std::string &Problem() const { return LastProblem; }

private:
  enum class Phase { Identify, Data, Done }; // Done: the data reply's end byte came

  void BytesAvailable(int count);
  bool WaitUntil(const std::function<bool()> &done, int silenceMs);

  // IMeterView: nothing to show, the outcome is read from the record.
  void ClearDisplay() override {}
  void SetDisplayText(const std::string &) override {}
  void SetExportEnabled(bool) override {}
  void SetCaption(const std::string &) override {}
  // IMeterPort: the protocol takes one byte at a time from here.
  void Transmit(const std::string &bytes) override { Port.Transmit(bytes); }
  std::uint8_t GetChar() override { return Next; }

  ComPort Port;
  TOrvaneData MeterData{mkUnknown};
  TMeterProtocol Protocol{MeterData, *this, *this};
  Phase Stage = Phase::Identify;
  std::uint8_t Next = 0;
  bool Lost = false;
  int SilenceMs;
  QElapsedTimer SinceLastByte;
  std::string LastProblem;
};

} // namespace orvane
