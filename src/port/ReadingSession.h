#pragma once

#include "meter/MeterProtocol.h"
#include "meter/OrvaneData.h"
#include "port/ComPort.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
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

// How taking a reading went: how the session ended, and whether the meter
// named itself and acknowledged the identify command when the port opened.
struct TTaking {
  TSessionEnd End = TSessionEnd::NoAnswer;
  bool Identified = true;
};

// A conversation with a meter without a window: open the port, identify the
// meter, send a request and wait for the reading the protocol hands on when
// the reply ends, giving up after a silence. Waits sleep in the event loop
// until bytes come or the silence is over. Each wait comes in two forms: one
// that calls back when it is over, for a program that talks to many meters
// at once, and one that returns then. Several sessions may wait at once:
// each one's silence counts from its own last byte.
class TReadingSession : private IMeterView {
public:
  TReadingSession(TPortMap map, int comNumber);
  ~TReadingSession() override;

  // The silence after which the meter has said all it will to the identify
  // command: "quantum" and its acknowledgement take 35 ms at 2400 baud.
  static constexpr int IdentifySilenceMs = 2000;

  // Takes a reading: opens the port when it is closed and waits for the meter
  // to name itself, then sends the request and waits for the reply until the
  // port has been silent for replySilenceMs. Without a request it only asks
  // the meter to name itself: Reading when it did, NoAnswer when not. Throws
  // TPortError, or the line's error, when the port cannot be opened.
  void AwaitTaking(std::optional<TRequestKind> request, int replySilenceMs, std::function<void(TTaking)> done);
  TTaking Take(std::optional<TRequestKind> request, int replySilenceMs);

  // Opens the port and sends the identify command; throws with the port's
  // message when it cannot. A session may be opened again after it closed.
  void Open();
  void Close();
  bool IsOpen() const { return Port.IsOpen(); }
  // The port to open next time, as the system numbers its ports now.
  void SetPort(TPortMap map, int comNumber) {
    Port.SetPortMap(std::move(map));
    Port.SetComNumber(comNumber);
  }

  // Waits for the acknowledgement and the kind word until the port has been
  // silent for silenceMs; whether both came.
  void AwaitIdentify(int silenceMs, std::function<void(bool identified)> done);
  bool Identify(int silenceMs);
  // Sends the request (without a second identify) and waits for the reply.
  void AwaitReading(TRequestKind kind, int silenceMs, std::function<void(TSessionEnd)> done);
  TSessionEnd Request(TRequestKind kind, int silenceMs);

  TMeterKind Meter() const { return MeterData.GetMeterKind(); }
  // When the last command was sent: the moment its reading's header gives.
  std::chrono::system_clock::time_point RequestedAt() const { return Requested; }
  // The reading the reply ended with, once the request's wait is over.
  const std::optional<TReading> &Result() const { return Finished; }
  const std::string &Problem() const { return LastProblem; }

private:
  void Await(std::function<bool()> done, int silenceMs, std::function<void()> over);
  void Check();
  void EndWait();
  TSessionEnd ReadingEnd() const;

  // IMeterView: nothing to show; a reply's end is what is waited for.
  void ClearDisplay() override {}
  void ShowReading(TReading reading) override;
  void KeepReading(TReading) override {} // the reading was taken when its reply ended
  void SetExportEnabled(bool) override {}
  void SetCaption(const std::string &) override {}

  TComPort Port;
  std::chrono::system_clock::time_point Requested = std::chrono::system_clock::now();
  // The header's date and time and the reading's stamp are one moment.
  TOrvaneData MeterData{mkUnknown,
                        [this] { return LocalMomentAt(std::chrono::system_clock::to_time_t(Requested)).Local; }};
  TMeterProtocol Protocol{MeterData, *this, Port, TUnnamedReply::Show};
  bool AwaitingData = false;
  std::optional<TReading> Finished;
  bool Lost = false;
  std::string LastProblem;

  // The wait under way: what ends it early, and what to do when it is over.
  std::function<bool()> Done;
  std::function<void()> Over;
  int SilenceMs = 0;
  QElapsedTimer SinceLastByte;
  QTimer Silence;
};

} // namespace orvane
