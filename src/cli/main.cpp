// orvane-read: one reading off an Orvane meter, without a window.
#include "cli/ReadingSession.h"
#include "meter/SafeFile.h"
#include "port/LocaleText.h"
#include "port/PortMap.h"
#include "settings/WorkDir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <map>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace orvane;

constexpr int IdentifySilenceMs = 2000; // "quantum" and its acknowledgement take 35 ms at 2400 baud

int Fail(TSessionEnd end, const std::string &message) {
  std::fprintf(stderr, "orvane-read: %s\n", message.c_str());
  return static_cast<int>(end);
}

// The export text has its line ends already; a Windows console stream in text
// mode would add a second CR to each.
bool RawStandardOutput() {
#ifdef _WIN32
  std::fflush(stdout);
  return _setmode(_fileno(stdout), _O_BINARY) != -1;
#else
  return true;
#endif
}

// The port named as in the window's list (COM3) or by its device path.
struct TPortChoice {
  TPortMap map;
  int number = 0;
};

TPortChoice ChoosePort(const QString &port, const TSystemPaths &paths) {
  if (port.contains('/'))
    return {TPortMap({{1, QFile::encodeName(port).toStdString()}}, {}), 1};
  return {TPortMap::FromSystem(paths), GetPortNum(ToAnsi(port))};
}

std::string PortName(const TPortMap &map, int number) {
  const auto device = map.Device(number);
  return "COM" + std::to_string(number) + " " + (device ? device->Path : std::string());
}

int ListPorts(const TSystemPaths &paths) {
  const TPortMap map = TPortMap::FromSystem(paths);
  for (int n : PresentPorts(map)) {
    const TSerialDevice device = *map.Device(n);
    std::string line = "COM" + std::to_string(n) + "\t" + device.Path;
    if (!device.Description.empty())
      line += "\t" + device.Description;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// Sends the identify command to every present port in turn.
int FindMeters(const TSystemPaths &paths, int silenceMs) {
  const TPortMap map = TPortMap::FromSystem(paths);
  int found = 0;
  for (int n : PresentPorts(map)) {
    TReadingSession session(map, n, silenceMs);
    try {
      session.Open();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "orvane-read: %s: %s\n", PortName(map, n).c_str(), e.what());
      continue;
    }
    session.Identify(std::min(silenceMs, IdentifySilenceMs));
    if (session.Reading().MeterKind != mkUnknown) {
      std::printf("%s: %s\n", PortName(map, n).c_str(), TOrvaneData::MeterName(session.Reading().MeterKind).c_str());
      ++found;
    }
  }
  if (found == 0)
    return Fail(TSessionEnd::NoAnswer, "no meter answered on any port");
  return 0;
}

} // namespace

int main(int argc, char *argv[]) {
  IgnoreFileSizeSignal();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-read");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Takes one reading off an Orvane meter on a serial port and writes it as the window's \"Save As\" would.\n"
      "Exit status: 0 an intact reading, 1 the reading could not be written, 2 bad arguments,\n"
      "3 the port cannot be opened, 4 no answer within the timeout, 5 \"Data Error...\",\n"
      "6 \"No Data Available\", 7 the meter was disconnected.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption portOption("port", "The port: COM3 as the window lists it, or a device path.", "port");
  const QCommandLineOption requestOption("request", "What to read: sample, 30min or daily.", "kind");
  const QCommandLineOption outputOption("output", "Write the reading to <file> instead of standard output.", "file");
  const QCommandLineOption timeoutOption("timeout", "Silence allowed before giving up (default 10).", "seconds", "10");
  const QCommandLineOption identifyOption("identify", "Print the meter's name only.");
  const QCommandLineOption listOption("list-ports", "List the present ports: COM name, device, adapter.");
  const QCommandLineOption findOption("find", "Send the identify command to every present port and name the meters.");
  parser.addOptions({portOption, requestOption, outputOption, timeoutOption, identifyOption, listOption, findOption});
  parser.process(app); // --help and --version end here

  const auto usage = [&](const std::string &problem) {
    std::fprintf(stderr, "orvane-read: %s\n\n%s", problem.c_str(), qPrintable(parser.helpText()));
    return static_cast<int>(TSessionEnd::BadArguments);
  };
  if (!parser.positionalArguments().isEmpty())
    return usage("unexpected argument \"" + parser.positionalArguments().first().toStdString() + "\"");
  bool numeric = false;
  const double seconds = parser.value(timeoutOption).toDouble(&numeric);
  if (!numeric || seconds <= 0 || seconds > 86400)
    return usage("--timeout wants a number of seconds");
  const int silenceMs = static_cast<int>(seconds * 1000);
  const TSystemPaths paths = TSystemPaths::FromEnvironment();

  if (parser.isSet(listOption))
    return ListPorts(paths);
  if (parser.isSet(findOption))
    return FindMeters(paths, silenceMs);

  if (!parser.isSet(portOption))
    return usage("--port is missing");
  const std::map<QString, TRequestKind> requests{
      {"sample", rkSample}, {"30min", rkThirtyMinAvg}, {"daily", rkDailyTotals}};
  const bool identifyOnly = parser.isSet(identifyOption);
  if (!identifyOnly && !requests.count(parser.value(requestOption)))
    return usage("--request wants sample, 30min or daily");

  TPortChoice port = ChoosePort(parser.value(portOption), paths);
  if (port.number < 0 || port.number > 65535)
    return Fail(TSessionEnd::CannotOpen, "Range check error");
  TReadingSession session(port.map, port.number, silenceMs);
  try {
    session.Open();
  } catch (const std::exception &e) {
    return Fail(TSessionEnd::CannotOpen, e.what());
  }

  const bool identified = session.Identify(std::min(silenceMs, IdentifySilenceMs));
  const TMeterKind kind = static_cast<TMeterKind>(session.Reading().MeterKind);
  if (identifyOnly) {
    if (kind == mkUnknown)
      return Fail(TSessionEnd::NoAnswer, "the meter did not name itself");
    std::printf("%s\n", TOrvaneData::MeterName(kind).c_str());
    return 0;
  }
  if (!identified)
    std::fprintf(stderr, "orvane-read: the meter did not %s; reading without it\n",
                 kind == mkUnknown ? "name itself" : "acknowledge the identify command");

  const TSessionEnd end = session.Request(requests.at(parser.value(requestOption)));
  switch (end) {
  case TSessionEnd::Reading:
    break;
  case TSessionEnd::NoAnswer:
    return Fail(end, "no answer from the meter within " + parser.value(timeoutOption).toStdString() + " s");
  case TSessionEnd::Disconnected:
    return Fail(end, session.Problem().empty() ? "the meter was disconnected" : session.Problem());
  case TSessionEnd::DataError:
    return Fail(end, "Data Error...");
  case TSessionEnd::NoData:
    return Fail(end, "No Data Available");
  default:
    return Fail(end, "unexpected end");
  }

  const std::string text = session.Reading().GetExportText();
  if (parser.isSet(outputOption)) {
    try {
      WriteFileReplacing(parser.value(outputOption).toLocal8Bit().toStdString(), text);
    } catch (const std::exception &e) {
      return Fail(TSessionEnd::WriteFailed, e.what());
    }
  } else if (!RawStandardOutput() || std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
             std::fflush(stdout) != 0) {
    return Fail(TSessionEnd::WriteFailed, "Stream write error");
  }
  return 0;
}
