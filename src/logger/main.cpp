// orvane-logger: polls Orvane meters on a schedule, keeps every reading in a
// local store and hands it to its outputs: an MQTT broker.
#include "logger/Logger.h"
#include "platform/PrivateFile.h"
#include "platform/SafeFile.h"
#include "platform/StopRequest.h"
#include "settings/WorkDir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <MQTTAsync.h>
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

// The configuration and its password, or nothing once every problem is logged
// as "FILE:LINE: what is wrong".
struct TLoaded {
  TLoggerConfig Config;
  std::string Password;
};
std::optional<TLoaded> Load(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    LogLine(path + ": cannot be read: " + std::strerror(errno));
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<TConfigProblem> problems;
  TLoaded loaded{ParseLoggerConfig(text.str(), TConfigEnvironment::System(), problems), {}};
  for (const auto &problem : problems)
    LogLine(path + ":" + std::to_string(problem.Line) + ": " + problem.What);
  if (!problems.empty())
    return std::nullopt;
  try {
    if (!loaded.Config.Mqtt.PasswordFile.empty())
      loaded.Password = ReadPrivateFile(loaded.Config.Mqtt.PasswordFile);
  } catch (const std::exception &e) {
    LogLine(std::string("password_file: ") + e.what());
    return std::nullopt;
  }
  return loaded;
}

} // namespace

int main(int argc, char *argv[]) {
  IgnoreFileSizeSignal();
  // No clean-up at exit: a TLS probe may still be running on its thread then.
  // Nothing more is set up before it is needed: the MQTT library's set-up of
  // every algorithm and error text costs an idle logger a MiB and a half.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  MQTTAsync_init_options mqttInit = MQTTAsync_init_options_initializer;
  mqttInit.do_openssl_init = 0;
  MQTTAsync_global_init(&mqttInit);
  // Qt's own event loop: a service that waits on timers and sockets needs
  // nothing of GLib's, which would cost it half a MiB.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-logger");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  const TSystemPaths paths = TSystemPaths::FromEnvironment();
  const std::string defaultConfig = DefaultLoggerConfig(DeriveFolders(GetWorkDir(paths)).WorkDir);

  QCommandLineParser parser;
  parser.setApplicationDescription("Polls Orvane meters on a schedule, stores every reading and publishes it to an "
                                   "MQTT broker. SIGHUP reads the configuration again.\nExit status: 0 stopped when "
                                   "asked, 1 could not start, 2 a bad configuration.");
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
  auto loaded = Load(configPath);
  if (!loaded)
    return BadConfiguration;
  if (parser.isSet(checkOption)) {
    const std::size_t meters = loaded->Config.Meters.size();
    std::printf("%s: ok, %zu meter%s\n", configPath.c_str(), meters, meters == 1 ? "" : "s");
    return 0;
  }

  // Signals go to a thread of their own from here on, Paho's threads included;
  // what they ask is done in the event loop.
  std::function<void()> stop = [&app] { app.quit(); }, reload = [] {};
  OnStopRequest([&app, &stop] { QMetaObject::invokeMethod(&app, [&stop] { stop(); }, Qt::QueuedConnection); },
                [&app, &reload] { QMetaObject::invokeMethod(&app, [&reload] { reload(); }, Qt::QueuedConnection); });

  TLogger logger(std::move(loaded->Config), std::move(loaded->Password), LogLine);
  try {
    logger.Start();
  } catch (const std::exception &e) {
    LogLine(std::string("orvane-logger: ") + e.what());
    return 1;
  }
  const TLoggerConfig &config = logger.Config();
  LogLine("orvane-logger " ORVANE_VERSION ": " + std::to_string(config.Meters.size()) + " meter(s), store " +
          config.StoreFolder + ", broker " + config.Mqtt.Broker);

  reload = [&] {
    LogLine("reloading " + configPath);
    auto next = Load(configPath);
    if (!next)
      return LogLine("the configuration has problems: the logger goes on with the one it runs");
    try {
      logger.Reload(std::move(next->Config), std::move(next->Password));
    } catch (const std::exception &e) {
      LogLine(std::string(e.what()) + ": the logger goes on with the configuration it runs");
    }
  };
  // On the way out every output leaves cleanly, in the event loop, where the
  // broker's acknowledgements arrive; a broker that stopped answering gets 3 s.
  bool stopping = false;
  stop = [&] {
    if (std::exchange(stopping, true))
      return;
    logger.Stop([&app] { app.quit(); });
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
  };
  const int status = app.exec();
  LogLine("orvane-logger: stopped");
  return status;
}
