/*
 * Plays a meter on the master end of a pseudo-terminal, driven by the Qt event loop. Bytes from
 * the tool wake the notifier; ReadCommands cuts them into lines, and Answer builds each reply and
 * applies the chosen faults. Send queues the result, or sets it aside while answers are held, and
 * Pump writes the queue out at line speed or as fast as the terminal takes it. HangUp closes both
 * ends, after which answers are dropped.
 */
#include "VirtualMeter.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

constexpr double ByteTimeMs = 10.0 * 1000.0 / 2400.0; // start, 8 data and stop bits

std::string Fixed1(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// A plausible reading for the kind at a time of day (0..1); the sun peaks at noon.
double Level(TMeterKind kind, double day) {
  const double pi = 3.14159265358979;
  // Zero at 0.25 (06:00), one at 0.5 (noon), and held at zero through the night, when the sine is
  // negative.
  const double sun = std::max(0.0, std::sin((day - 0.25) * 2 * pi));
  switch (kind) {
  case mkQuantum:
    return 2000.0 * sun;
  case mkMoisture:
    return 31.5 - 3.0 * sun;
  case mkInfrared:
    return 12.0 + 14.0 * sun;
  case mkPyranometer:
    return 1000.0 * sun;
  case mkTemperature:
    // Not clamped like the sun: it runs from -2.0 at 03:00 to 18.0 at 15:00, so negative values
    // occur too.
    return 8.0 + 10.0 * std::sin((day - 0.375) * 2 * pi);
  case mkUltraviolet:
    return 45.0 * sun;
  case mkOxygen:
    return 20.9 + 0.1 * sun;
  default:
    return 0.0;
  }
}

} // namespace

std::vector<std::string> TVirtualMeter::Values(TMeterKind kind, TRequestKind request) {
  std::vector<std::string> values;
  switch (request) {
  case rkSample: // a few quick readings around half past one
    // 0.5625 of a day is 13:30, and 0.0007 is about one minute.
    for (int i = 0; i < 3; ++i)
      values.push_back(Fixed1(Level(kind, 0.5625 + i * 0.0007)));
    break;
  case rkThirtyMinAvg:
    for (int i = 0; i < 48; ++i)
      values.push_back(Fixed1(Level(kind, (i + 0.5) / 48.0)));
    break;
  case rkDailyTotals: // the last five days
    for (int d = 0; d < 5; ++d) {
      double sum = 0;
      for (int i = 0; i < 48; ++i)
        sum += Level(kind, (i + 0.5) / 48.0);
      // The mean of the 48 half hours times 24 hours, less 4% for each day back: factors 1.00,
      // 0.96, 0.92, 0.88 and 0.84.
      values.push_back(Fixed1(sum / 48.0 * 24.0 * (1.0 - 0.04 * d)));
    }
    break;
  default:
    break;
  }
  return values;
}

QByteArray TVirtualMeter::Reply(TMeterKind kind, TRequestKind request) {
  QByteArray reply = "\r\n";
  for (const auto &value : Values(kind, request))
    reply.append(value.c_str()).append("\r\n");
  return reply.append('\x1a');
}

TVirtualMeter::TVirtualMeter(TMeterKind kind, TMeterFaults faults, QObject *parent)
    : QObject(parent), MeterKind(kind), Fault(faults) {
  char name[128] = {};
  if (::openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  SlavePath = QString::fromLocal8Bit(name);
  // Raw from the start, so nothing is echoed or translated before the tool opens it.
  termios raw{};
  ::tcgetattr(Slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(Slave, TCSANOW, &raw);
  ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
  ::fcntl(Master, F_SETFD, FD_CLOEXEC);
  ::fcntl(Slave, F_SETFD, FD_CLOEXEC);

  Notifier = new QSocketNotifier(Master, QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, &TVirtualMeter::ReadCommands);
  // Unpaced, the line is kept as full as the pseudo-terminal takes.
  PaceTimer.setInterval(Fault.Paced ? 4 : 0);
  connect(&PaceTimer, &QTimer::timeout, this, &TVirtualMeter::Pump);
}

TVirtualMeter::~TVirtualMeter() { HangUp(); }

// Can run more than once, as Pump and the destructor both call it: -1 marks an end as closed. The
// notifier is disabled before its descriptor goes.
void TVirtualMeter::HangUp() {
  if (Notifier)
    Notifier->setEnabled(false);
  PaceTimer.stop();
  Outgoing.clear();
  // The slave end is held so the line stays up between openers; both go now.
  if (Slave >= 0)
    ::close(Slave);
  if (Master >= 0)
    ::close(Master);
  Slave = Master = -1;
}

void TVirtualMeter::ReadCommands() {
  char buffer[512];
  for (;;) {
    // The master is non-blocking, so read fails once it is drained and the loop ends. It also ends
    // if an answer hung up, as Master is then -1.
    const ssize_t n = ::read(Master, buffer, sizeof buffer);
    if (n <= 0)
      return;
    Incoming.append(buffer, n);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        const QByteArray command = Line;
        Line.clear();
        Answer(command);
      } else {
        // A command split over several reads gathers here until its line feed comes.
        Line.append(buffer[i]);
      }
    }
  }
}

void TVirtualMeter::Answer(const QByteArray &command) {
  if (Fault.Silent)
    return;
  QByteArray reply;
  const auto request = RequestByCommandLine(command.toStdString());
  if (!request)
    return; // not a command this meter knows
  if (*request == rkIdentify) {
    const std::string_view word = MeterKindTexts(MeterKind).Word;
    reply = QByteArray(word.data(), static_cast<qsizetype>(word.size()));
    if (!Fault.NeverAck)
      reply.append('\b');
    Send(reply);
    return;
  }
  reply = Reply(MeterKind, *request);
  // Lines of 8 bytes are added until the size is reached: for 20 the reply grows 2, 10, 18, 26,
  // and the end byte makes 27.
  if (Fault.FloodBytes > 0) {
    reply = "\r\n";
    while (reply.size() < Fault.FloodBytes)
      reply.append("1234.5\r\n");
    reply.append('\x1a');
  }
  if (Fault.EmptyReply)
    reply = "\x1a";
  // Searching from 2 skips the opening CR LF, so the letter lands right behind the first value.
  if (Fault.LetterInReply)
    reply.insert(reply.indexOf("\r\n", 2), 'E');
  // The length is given because the noise starts with a NUL, which would otherwise end the string.
  if (Fault.StrayBytes)
    reply.insert(reply.indexOf("\r\n", 2), QByteArray("\x00\x07 /,\xff\x1b", 7));
  if (Fault.NoEnd)
    reply.chop(1);
  // Counted from the front of the queue, so bytes still waiting there are included. It must be set
  // before Send, which starts writing at once.
  if (Fault.HangUpMidReply)
    HangUpAt = Outgoing.size() + reply.size() / 2;
  Send(reply);
  // Runs as soon as Send returns; a paced reply may still be going out.
  if (OnReply)
    OnReply(*request);
}

void TVirtualMeter::Release() {
  // Cleared first, or Send would only put the bytes back into Held.
  Holding = false;
  Send(std::exchange(Held, {}));
}

void TVirtualMeter::Send(const QByteArray &bytes) {
  if (Holding) {
    Held.append(bytes);
    return;
  }
  if (Master < 0 || bytes.isEmpty())
    return;
  // The clock restarts only for an empty queue; bytes added to a running one keep its schedule.
  if (Outgoing.isEmpty()) {
    PaceClock.start();
    PaceSent = 0;
  }
  Outgoing.append(bytes);
  Pump();
  if (!Outgoing.isEmpty())
    PaceTimer.start();
}

void TVirtualMeter::Pump() {
  qsizetype due = Outgoing.size();
  // Due by the clock, not by ticks, so a late tick catches up: at 10 ms, 2 + 1 = 3 bytes should be
  // out, and with 1 sent, 2 are due.
  if (Fault.Paced)
    due = std::min<qsizetype>(due, static_cast<qsizetype>(PaceClock.elapsed() / ByteTimeMs) + 1 - PaceSent);
  if (HangUpAt >= 0)
    due = std::min(due, HangUpAt);
  if (due > 0) {
    const ssize_t n = ::write(Master, Outgoing.constData(), static_cast<size_t>(due));
    // A short or failed write leaves the rest queued for the next tick.
    if (n > 0) {
      Outgoing.remove(0, n);
      PaceSent += n;
      if (HangUpAt >= 0)
        HangUpAt -= n;
    }
  }
  if (HangUpAt == 0) {
    HangUpAt = -1;
    HangUp();
    return;
  }
  if (Outgoing.isEmpty())
    PaceTimer.stop();
}

} // namespace orvane
