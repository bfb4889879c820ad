// Serves one virtual meter on a pseudo-terminal until stopped.
#include "VirtualMeter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {
// The handler only sets this flag, because Qt calls are not allowed inside a signal handler; the
// timer in main sees it and quits from the event loop.
volatile std::sig_atomic_t StopRequested = 0;
void RequestStop(int) { StopRequested = 1; }
} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-meter-sim");
  QCommandLineParser parser;
  parser.setApplicationDescription("A virtual Orvane meter on a pseudo-terminal.");
  parser.addHelpOption();
  parser.addOptions({
      {"kind", "Meter kind: quantum, moisture, ir, pyro, temp, uv or o2.", "kind", "quantum"},
      {"link", "Also make a symbolic link to the device at <path>.", "path"},
      {"fast", "Send as fast as possible instead of at 2400 baud."},
      {"never-ack", "Leave the BS out of the identify answer."},
      {"letter", "Put a letter inside every reply."},
      {"no-end", "Leave the end byte (SUB) off every reply."},
      {"stray", "Put line noise outside the meter vocabulary inside every reply."},
      {"hang-up", "Hang up in the middle of the next reply."},
      {"silent", "Answer nothing, as a port with no meter on it."},
      {"flood", "Make every reply about <bytes> long.", "bytes"},
      {"log-replies", "Print a line for every data reply sent: \"reply sample <seconds since 1970>\"."},
  });
  // Prints the help or an error for an unknown option and exits by itself, so the code below sees
  // only valid options.
  parser.process(app);

  const auto kind = orvane::MeterKindByWord(parser.value("kind").toStdString());
  if (!kind) {
    std::fprintf(stderr, "orvane-meter-sim: unknown kind \"%s\"\n", qPrintable(parser.value("kind")));
    return 2;
  }
  orvane::TMeterFaults faults;
  // Line speed is the default, so this option is the one that is inverted.
  faults.Paced = !parser.isSet("fast");
  faults.NeverAck = parser.isSet("never-ack");
  faults.LetterInReply = parser.isSet("letter");
  faults.NoEnd = parser.isSet("no-end");
  faults.StrayBytes = parser.isSet("stray");
  faults.HangUpMidReply = parser.isSet("hang-up");
  faults.Silent = parser.isSet("silent");
  // Text that is not a number converts to 0, which leaves flooding off.
  faults.FloodBytes = parser.value("flood").toLongLong();

  orvane::TVirtualMeter meter(*kind, faults);
  // Set before the event loop starts. The meter reads commands only from that loop, so no reply
  // goes unlogged.
  if (parser.isSet("log-replies"))
    meter.OnReply = [](orvane::TRequestKind request) {
      // When the reply's last byte went: a benchmark measures from here.
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("reply %s %.6f\n", std::string(orvane::RequestTexts(request).Name).c_str(),
                  std::chrono::duration<double>(now).count());
      // Output to a pipe is buffered in blocks; flushing lets a reader see each line at once.
      std::fflush(stdout);
    };
  const QString link = parser.value("link");
  if (!link.isEmpty()) {
    // Replaces a link left by an earlier run, never a real file.
    if (QFileInfo(link).isSymLink())
      QFile::remove(link);
    // Fails if something still stands at that path, such as a real file, and the program ends with
    // status 1.
    if (!QFile::link(meter.DevicePath(), link)) {
      std::fprintf(stderr, "orvane-meter-sim: cannot make the link %s\n", qPrintable(link));
      return 1;
    }
  }
  // Printed only once the link exists, so a script that waits for this line can open either path.
  std::printf("%s\n", qPrintable(meter.DevicePath()));
  std::fflush(stdout);

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (StopRequested)
      app.quit();
  });
  // A stop signal is noticed within about 100 ms.
  poll.start(100);
  const int result = app.exec();
  // Reached after a stop by signal too, since that only ends the event loop, so the link does not
  // outlive the device.
  if (!link.isEmpty())
    QFile::remove(link);
  return result;
}
