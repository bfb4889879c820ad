// orvane-read: one reading off an Orvane meter, without a window.
#include "port/ReadingSession.h"
#include "meter/ReadingJson.h"
#include "platform/LocaleText.h"
#include "platform/SafeFile.h"
#include "platform/StandardOutput.h"
#include "port/PortError.h"
#include "port/PortMap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

using namespace orvane;

int Fail(TSessionEnd end, const std::string &message) {
  std::fprintf(stderr, "orvane-read: %s\n", message.c_str());
  return static_cast<int>(end);
}

// "sample, 30min or daily"
std::string RequestNameList() {
  std::string list;
  for (std::size_t i = 0; i < DataRequests.size(); ++i) {
    if (i > 0)
      list += i + 1 == DataRequests.size() ? " or " : ", ";
    list += RequestTexts(DataRequests[i]).Name;
  }
  return list;
}

// What the command line asks for.
struct TOptions {
  bool List = false, Find = false, IdentifyOnly = false;
  QString Port;
  std::optional<TRequestKind> Request;
  std::optional<QString> Output;
  QString TimeoutText;
  int SilenceMs = 0;
  bool Json = false; // the reading as the logger publishes it, instead of the export text
};

// The options, or the exit status when they are wrong or asked for help.
std::variant<TOptions, int> ParseArguments(const QCoreApplication &app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Takes one reading off an Orvane meter on a serial port and writes it as the window's \"Save As\" would.\n"
      "Exit status: 0 an intact reading, 1 the reading could not be written, 2 bad arguments,\n"
      "3 the port cannot be opened, 4 no answer within the timeout, 5 \"Data Error...\",\n"
      "6 \"No Data Available\", 7 the meter was disconnected.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption portOption("port", "The port: COM3 as the window lists it, or a device path.", "port");
  const QCommandLineOption requestOption("request", QString::fromStdString("What to read: " + RequestNameList() + "."),
                                         "kind");
  const QCommandLineOption outputOption("output", "Write the reading to <file> instead of standard output.", "file");
  const QCommandLineOption timeoutOption("timeout", "Silence allowed before giving up (default 10).", "seconds", "10");
  const QCommandLineOption formatOption(
      "format", "csv: the export text, as \"Save As\" writes it (the default); json: the payload orvane-logger publishes.",
      "format", "csv");
  const QCommandLineOption identifyOption("identify", "Print the meter's name only.");
  const QCommandLineOption listOption("list-ports", "List the present ports: COM name, device, adapter.");
  const QCommandLineOption findOption("find", "Send the identify command to every present port and name the meters.");
  parser.addOptions(
      {portOption, requestOption, outputOption, formatOption, timeoutOption, identifyOption, listOption, findOption});
  parser.process(app); // --help and --version end here

  const auto usage = [&](const std::string &problem) {
    std::fprintf(stderr, "orvane-read: %s\n\n%s", problem.c_str(), qPrintable(parser.helpText()));
    return static_cast<int>(TSessionEnd::BadArguments);
  };
  if (!parser.positionalArguments().isEmpty())
    return usage("unexpected argument \"" + parser.positionalArguments().first().toStdString() + "\"");
  TOptions options;
  bool numeric = false;
  const double seconds = parser.value(timeoutOption).toDouble(&numeric);
  if (!numeric || seconds <= 0 || seconds > 86400)
    return usage("--timeout wants a number of seconds");
  options.SilenceMs = static_cast<int>(seconds * 1000);
  options.TimeoutText = parser.value(timeoutOption);
  const QString format = parser.value(formatOption);
  if (format != "csv" && format != "json")
    return usage("--format wants csv or json");
  options.Json = format == "json";
  options.List = parser.isSet(listOption);
  options.Find = parser.isSet(findOption);
  if (options.List || options.Find)
    return options;

  if (!parser.isSet(portOption))
    return usage("--port is missing");
  options.Port = parser.value(portOption);
  options.IdentifyOnly = parser.isSet(identifyOption);
  options.Request = RequestByName(parser.value(requestOption).toStdString());
  if (!options.IdentifyOnly && !options.Request)
    return usage("--request wants " + RequestNameList());
  if (parser.isSet(outputOption))
    options.Output = parser.value(outputOption);
  return options;
}

// The port named as in the window's list (COM3) or by its device path.
TPortChoice ChoosePort(const QString &port, const TSystemPaths &paths) {
  return orvane::ChoosePort(port.contains('/') ? QFile::encodeName(port).toStdString() : ToAnsi(port), paths);
}

std::string PortName(const TPortMap &map, int number) {
  const auto device = map.Device(number);
  return ComName(number) + " " + (device ? device->Path : std::string());
}

int ListPorts(const TSystemPaths &paths) {
  const TPortMap map = TPortMap::FromSystem(paths);
  for (int n : PresentPorts(map)) {
    const TSerialDevice device = *map.Device(n);
    std::string line = ComName(n) + "\t" + device.Path;
    if (!device.Description.empty())
      line += "\t" + device.Description;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// Sends the identify command to every present port at once, then names the
// meters that answered, in port order.
int FindMeters(const TSystemPaths &paths, int silenceMs) {
  const TPortMap map = TPortMap::FromSystem(paths);
  std::vector<std::pair<int, std::unique_ptr<TReadingSession>>> open;
  for (int n : PresentPorts(map)) {
    auto session = std::make_unique<TReadingSession>(map, n);
    try {
      session->Open();
      open.emplace_back(n, std::move(session));
    } catch (const TPortError &e) {
      std::fprintf(stderr, "orvane-read: %s\n", PortProblemText(e, ComName(n)).c_str());
    } catch (const std::exception &e) {
      std::fprintf(stderr, "orvane-read: %s: %s\n", PortName(map, n).c_str(), e.what());
    }
  }
  int found = 0;
  for (auto &[n, session] : open) {
    // The ports answer meanwhile: each wait only ends its own port's silence.
    session->Identify(std::min(silenceMs, TReadingSession::IdentifySilenceMs));
    if (session->Meter() != mkUnknown) {
      std::printf("%s: %s\n", PortName(map, n).c_str(), TOrvaneData::MeterName(session->Meter()).c_str());
      ++found;
    }
  }
  if (found == 0)
    return Fail(TSessionEnd::NoAnswer, "no meter answered on any port");
  return 0;
}

int WriteReading(const std::string &text, const std::optional<QString> &output) {
  if (output) {
    try {
      WriteFileReplacing(output->toLocal8Bit().toStdString(), text);
    } catch (const std::exception &e) {
      return Fail(TSessionEnd::WriteFailed, e.what());
    }
  } else if (!RawStandardOutput() || std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
             std::fflush(stdout) != 0) {
    return Fail(TSessionEnd::WriteFailed, "Stream write error");
  }
  return 0;
}

int ReadMeter(const TOptions &options, const TSystemPaths &paths) {
  const TPortChoice port = ChoosePort(options.Port, paths);
  if (port.Number < 1 || port.Number > 65535)
    return Fail(TSessionEnd::CannotOpen, "\"" + options.Port.toStdString() +
                                             "\" names no port: give a COM name such as COM3, numbered as in the "
                                             "window's list, or a device path");
  TReadingSession session(port.Map, port.Number);
  TTaking taking;
  try {
    taking = session.Take(options.IdentifyOnly ? std::nullopt : options.Request, options.SilenceMs);
  } catch (const TPortError &e) {
    return Fail(TSessionEnd::CannotOpen, PortProblemText(e, options.Port.toStdString()));
  } catch (const std::exception &e) { // the line took no identify command
    return Fail(TSessionEnd::CannotOpen, options.Port.toStdString() + ": " + e.what());
  }
  const TMeterKind kind = session.Meter();
  if (options.IdentifyOnly) {
    if (kind == mkUnknown)
      return Fail(TSessionEnd::NoAnswer, "the meter did not name itself");
    std::printf("%s\n", TOrvaneData::MeterName(kind).c_str());
    return 0;
  }
  if (!taking.Identified)
    std::fprintf(stderr, "orvane-read: the meter did not %s; reading without it\n",
                 kind == mkUnknown ? "name itself" : "acknowledge the identify command");

  const TSessionEnd end = taking.End;
  switch (end) {
  case TSessionEnd::Reading:
    if (options.Json)
      return WriteReading(ReadingJson(StampNow(*session.Result(), session.RequestedAt())) + "\n", options.Output);
    return WriteReading(ExportText(*session.Result()), options.Output);
  case TSessionEnd::NoAnswer:
    return Fail(end, "no answer from the meter within " + options.TimeoutText.toStdString() + " s");
  case TSessionEnd::Disconnected:
    return Fail(end, session.Problem().empty() ? "the meter was disconnected" : session.Problem());
  case TSessionEnd::DataError:
  case TSessionEnd::NoData:
    return Fail(end, session.Result()->ValueText); // "Data Error..." or "No Data Available"
  default:
    return Fail(end, "unexpected end");
  }
}

} // namespace

int main(int argc, char *argv[]) {
  IgnoreFileSizeSignal();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-read");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  const auto parsed = ParseArguments(app);
  if (const int *status = std::get_if<int>(&parsed))
    return *status;
  const TOptions &options = std::get<TOptions>(parsed);
  const TSystemPaths paths = TSystemPaths::FromEnvironment();
  if (options.List)
    return ListPorts(paths);
  if (options.Find)
    return FindMeters(paths, options.SilenceMs);
  return ReadMeter(options, paths);
}
