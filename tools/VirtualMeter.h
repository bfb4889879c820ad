#pragma once

#include "meter/OrvaneData.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace orvane {

// Ways the virtual meter can misbehave, as real meters and lines do.
struct TMeterFaults {
  bool NeverAck = false;       // the identify answer lacks its BS
  bool LetterInReply = false;  // an "E" after the first value
  bool NoEnd = false;          // replies lack the SUB
  bool StrayBytes = false;     // line noise outside the vocabulary inside replies
  bool HangUpMidReply = false; // the line drops halfway through a reply
  bool Paced = false;          // one byte every 4.17 ms, as at 2400 baud
  qsizetype FloodBytes = 0;    // replies carry about this many bytes of values
  bool EmptyReply = false;     // replies are the end byte alone
  bool Silent = false;         // answers nothing: a port with no meter, or a meter switched off
};

// A meter on the master side of a pseudo-terminal. Open DevicePath() as the
// serial port; the meter answers the identify command and the three requests.
class TVirtualMeter : public QObject {
  Q_OBJECT
public:
  explicit TVirtualMeter(TMeterKind kind, TMeterFaults faults = {}, QObject *parent = nullptr);
  ~TVirtualMeter() override;

  const QString &DevicePath() const { return SlavePath; }

  // Told of every data reply once it is on its way, so a test can count the readings taken.
  std::function<void(TRequestKind request)> OnReply;

  // Answers wait from Hold() until Release(), so that a test can have a meter
  // answer only once something else has happened.
  void Hold() { Holding = true; }
  void Release();

  // Everything received from the tool so far.
  const QByteArray &Received() const { return Incoming; }
  void HangUp();

  // The values the meter reports for a request (as text, one per line).
  static std::vector<std::string> Values(TMeterKind kind, TRequestKind request);
  // The framed reply without faults: CR LF value CR LF ... SUB.
  static QByteArray Reply(TMeterKind kind, TRequestKind request);

private:
  void ReadCommands();
  void Answer(const QByteArray &command);
  void Send(const QByteArray &bytes);
  void Pump();

  TMeterKind MeterKind;
  TMeterFaults Fault;
  int Master = -1;
  int Slave = -1;
  QString SlavePath;
  QSocketNotifier *Notifier = nullptr;
  QTimer PaceTimer;
  QElapsedTimer PaceClock;
  qint64 PaceSent = 0;
  QByteArray Outgoing;
  QByteArray Incoming;
  QByteArray Line;
  qsizetype HangUpAt = -1; // in Outgoing, for HangUpMidReply
  bool Holding = false;
  QByteArray Held;
};

} // namespace orvane
