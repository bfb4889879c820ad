// orvane-logger: polls Orvane meters on a schedule, keeps every reading in a
// local store and publishes it to an MQTT broker.
#include "logger/LoggerConfig.h"
#include "logger/MeterPoller.h"
#include "logger/MeterPublisher.h"
#include "logger/ReadingStore.h"
#include "platform/PrivateFile.h"
#include "platform/SafeFile.h"
#include "platform/StopRequest.h"
#include "settings/WorkDir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace orvane;

constexpr int BadConfiguration = 2;

void LogLine(const std::string &line) {
  // The journal stamps each line; on a terminal it shows as it is.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::optional<std::string> ReadText(const std::string &path, std::string &why) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace

int main(int argc, char *argv[]) {
  IgnoreFileSizeSignal();
  // No clean-up at exit: a TLS probe may still be running on its thread then.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-logger");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  const TSystemPaths paths = TSystemPaths::FromEnvironment();
  const std::string defaultConfig = DefaultLoggerConfig(DeriveFolders(GetWorkDir(paths)).WorkDir);

  QCommandLineParser parser;
  parser.setApplicationDescription("Polls Orvane meters on a schedule, stores every reading and publishes it to an "
                                   "MQTT broker.\nExit status: 0 stopped when asked, 1 could not start, 2 a bad "
                                   "configuration.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption configOption("config", QString::fromStdString("The configuration file (default " + defaultConfig + ")."),
                                        "file", QString::fromStdString(defaultConfig));
  const QCommandLineOption checkOption("check", "Check the configuration, report every problem and exit.");
  parser.addOptions({configOption, checkOption});
  parser.process(app);
  if (!parser.positionalArguments().isEmpty()) {
    LogLine("orvane-logger: unexpected argument \"" + parser.positionalArguments().first().toStdString() + "\"");
    return BadConfiguration;
  }

  const std::string configPath = parser.value(configOption).toStdString();
  std::string why;
  const auto text = ReadText(configPath, why);
  if (!text) {
    LogLine(configPath + ": cannot be read: " + why);
    return BadConfiguration;
  }
  std::vector<TConfigProblem> problems;
  const TLoggerConfig config = ParseLoggerConfig(*text, TConfigEnvironment::System(), problems);
  for (const auto &problem : problems)
    LogLine(configPath + ":" + std::to_string(problem.Line) + ": " + problem.What);
  if (!problems.empty())
    return BadConfiguration;
  if (parser.isSet(checkOption)) {
    std::printf("%s: ok, %zu meter%s\n", configPath.c_str(), config.Meters.size(), config.Meters.size() == 1 ? "" : "s");
    return 0;
  }

  // Signals go to a thread of their own from here on, Paho's threads included.
  std::function<void()> stop = [&app] { app.quit(); }; // until everything has started
  OnStopRequest([&app, &stop] { QMetaObject::invokeMethod(&app, [&stop] { stop(); }, Qt::QueuedConnection); });

  std::string password;
  try {
    if (!config.Mqtt.PasswordFile.empty())
      password = ReadPrivateFile(config.Mqtt.PasswordFile);
  } catch (const std::exception &e) {
    LogLine(std::string("password_file: ") + e.what());
    return BadConfiguration;
  }

  TReadingStore store(config.StoreFolder, LogLine);
  std::vector<std::unique_ptr<TMeterPublisher>> publishers;
  std::vector<std::unique_ptr<TMeterPoller>> pollers;
  try {
    for (const auto &meter : config.Meters) {
      publishers.push_back(std::make_unique<TMeterPublisher>(config.Mqtt, password, meter, store, LogLine));
      pollers.push_back(std::make_unique<TMeterPoller>(meter, store, *publishers.back(), LogLine));
    }
    for (auto &publisher : publishers)
      publisher->Start();
  } catch (const std::exception &e) {
    LogLine(std::string("orvane-logger: ") + e.what());
    return 1;
  }
  LogLine("orvane-logger " ORVANE_VERSION ": " + std::to_string(config.Meters.size()) + " meter(s), store " +
          config.StoreFolder + ", broker " + config.Mqtt.Broker);
  for (auto &poller : pollers)
    poller->Start();
  // On the way out every publisher says "offline" and saves its mark at once,
  // in the event loop, where the broker's acknowledgements arrive.
  std::size_t leaving = 0;
  bool stopping = false;
  stop = [&] {
    if (std::exchange(stopping, true))
      return;
    pollers.clear();
    leaving = publishers.size();
    for (auto &publisher : publishers)
      publisher->Goodbye([&] {
        if (--leaving == 0)
          app.quit();
      });
    if (leaving > 0)
      QTimer::singleShot(3000, &app, &QCoreApplication::quit); // a broker that stopped answering
  };
  const int status = app.exec();
  pollers.clear();
  publishers.clear();
  LogLine("orvane-logger: stopped");
  return status;
}
