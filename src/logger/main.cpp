// orvane-logger: polls Orvane meters on a schedule, keeps every reading in a
// local store and hands it to its outputs: an MQTT broker. Runs by hand, as
// systemd's service on Linux, or as the service control manager's on Windows.
#include "logger/Logger.h"
#include "logger/outputs/Outputs.h"
#include "platform/MachineConfig.h"
#include "platform/PrivateFile.h"
#include "platform/SafeFile.h"
#include "platform/StopRequest.h"
#include "platform/SystemService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QMetaObject>
#include <QTimer>

#ifdef ORVANE_LOGGER_OPENSSL
#include <openssl/crypto.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

using namespace orvane;

constexpr int BadConfiguration = 2;
constexpr const char *ServiceName = "OrvaneLogger";
constexpr const char *ServiceOption = "--service";

TServiceSetup LoggerService() {
  return {ServiceName, "OrvaneKVX logger",
          "Polls Orvane meters on a schedule, stores every reading and publishes it to an MQTT broker.",
          ServiceOption, LoggerDataFolder(), LoggerDataFolder() + "readings"};
}

// The configuration and its password, or nothing once every problem is logged
// as "FILE:LINE: what is wrong".
struct TLoaded {
  TLoggerConfig Config;
  TLogger::TSecrets Secrets;
};
std::optional<TLoaded> Load(const std::string &path, const TLog &log) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    log.Error(path + ": cannot be read: " + std::strerror(errno));
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<TConfigProblem> problems;
  TLoaded loaded{ParseLoggerConfig(text.str(), TConfigEnvironment::System(), problems), {}};
  // An output this program was built without is a problem of the file it is given in.
  for (const auto &output : loaded.Config.Outputs)
    if (std::none_of(OutputMakers().begin(), OutputMakers().end(), [&](const auto &m) { return m.Name == output.Name; }))
      problems.push_back({output.Line, "[" + output.Name + "] is given, but this orvane-logger was built without it"});
  for (const auto &problem : problems)
    log.Error(path + ":" + std::to_string(problem.Line) + ": " + problem.What);
  if (!problems.empty())
    return std::nullopt;
  std::string secretKey;
  try {
    for (const auto &output : loaded.Config.Outputs)
      if (const auto secret = output.Config->SecretFile(); !secret.Path.empty()) {
        secretKey = secret.Key;
        loaded.Secrets[output.Name] = ReadPrivateFile(secret.Path);
      }
  } catch (const std::exception &e) {
    log.Error(secretKey + ": " + e.what());
    return std::nullopt;
  }
  return loaded;
}

// The charting library the page loads: where the system installs it, or
// beside the program.
// ", outputs mqtt, http": what the readings go to.
std::string OutputsText(const TLoggerConfig &config) {
  std::string text;
  for (const auto &output : config.Outputs)
    text += (text.empty() ? ", outputs " : ", ") + output.Name;
  return text;
}

std::string ChartJsFile() {
  const std::filesystem::path file = ORVANE_CHARTJS_FILE;
  return file.is_absolute() ? file.string()
                            : (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / file).string();
}

// Hands work to the event loop while it runs, and nothing once closed.
class TLoopDoor {
public:
  explicit TLoopDoor(QCoreApplication &app) : App(&app) {}
  void Post(std::function<void()> work) {
    const std::lock_guard lock(Lock);
    if (App)
      QMetaObject::invokeMethod(App, std::move(work), Qt::QueuedConnection);
  }
  void Close() {
    const std::lock_guard lock(Lock);
    App = nullptr;
  }

private:
  std::mutex Lock;
  QCoreApplication *App;
};

// The logger as it runs, by hand or as a service: what the command line asks,
// with its lines going to log; service is what the service manager asks,
// when it started the program.
int Run(int argc, char *argv[], const TLog &log, TServiceRequests *service) {
#ifdef ORVANE_LOGGER_OPENSSL
  // The outputs' TLS library: nothing more is set up before it is needed, and
  // no clean-up at exit, when a TLS probe may still be running on its thread.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
#endif
  // Qt's own event loop: a service that waits on timers and sockets needs
  // nothing of GLib's, which would cost it half a MiB.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-logger");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  const std::string defaultConfig = DefaultLoggerConfig();

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Polls Orvane meters on a schedule, stores every reading and publishes it to an MQTT broker. SIGHUP, or a "
      "service's parameter change, reads the configuration again.\nExit status: 0 stopped when asked, 1 could not "
      "start, 2 a bad configuration.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption configOption("config", QString::fromStdString("The configuration file (default " + defaultConfig + ")."),
                                        "file", QString::fromStdString(defaultConfig));
  const QCommandLineOption checkOption("check", "Check the configuration, report every problem and exit.");
  const QCommandLineOption installOption("install-service",
                                         "Windows: register the logger as a service, stopped; it starts with Windows "
                                         "once its configuration exists.");
  const QCommandLineOption removeOption("remove-service", "Windows: stop the service and take it away; its "
                                                          "configuration and readings stay.");
  const QCommandLineOption serviceOption(QString(ServiceOption).mid(2), "Windows: how the service manager starts it.");
  parser.addOptions({configOption, checkOption, installOption, removeOption, serviceOption});
  parser.process(app);
  if (!parser.positionalArguments().isEmpty()) {
    log.Error("orvane-logger: unexpected argument \"" + parser.positionalArguments().first().toStdString() + "\"");
    return BadConfiguration;
  }
  try {
    if (parser.isSet(installOption)) {
      InstallService(LoggerService());
      std::printf("The service %s is installed, stopped. It starts with the system once %s exists; start it now in "
                  "Services, or with: sc start %s\n",
                  ServiceName, defaultConfig.c_str(), ServiceName);
      return 0;
    }
    if (parser.isSet(removeOption)) {
      RemoveService(ServiceName);
      std::printf("The service %s is removed; its configuration and readings stay in %s\n", ServiceName,
                  LoggerDataFolder().c_str());
      return 0;
    }
  } catch (const std::exception &e) {
    log.Error(std::string("orvane-logger: ") + e.what());
    return 1;
  }

  const std::string configPath = parser.value(configOption).toStdString();
  std::error_code error;
  if (service && !std::filesystem::exists(configPath, error)) {
    // As systemd's ConditionPathExists: nothing to do until someone writes one.
    log("there is no configuration " + configPath + " yet: the service stays stopped until there is one");
    return 0;
  }
  auto loaded = Load(configPath, log);
  if (!loaded)
    return BadConfiguration;
  if (parser.isSet(checkOption)) {
    const std::size_t meters = loaded->Config.Meters.size();
    std::printf("%s: ok, %zu meter%s\n", configPath.c_str(), meters, meters == 1 ? "" : "s");
    return 0;
  }

  // What the system asks, a stop or a reload, is done in the event loop. The
  // thread that hears it (the signal waiter, the service manager's) may
  // outlive this function: it holds the door, which is closed before the
  // loop and these functions go.
  std::function<void()> stop = [&app] { app.quit(); }, reload = [] {};
  const auto door = std::make_shared<TLoopDoor>(app);
  const auto closeDoor = qScopeGuard([&door] { door->Close(); });
  const auto stopInLoop = [door, &stop] { door->Post([&stop] { stop(); }); };
  const auto reloadInLoop = [door, &reload] { door->Post([&reload] { reload(); }); };
  // Signals go to a thread of their own from here on, Paho's threads included.
  if (service)
    service->Handle(stopInLoop, reloadInLoop);
  else
    OnStopRequest(stopInLoop, reloadInLoop);

  TLogger logger(std::move(loaded->Config), std::move(loaded->Secrets), ChartJsFile(), log);
  try {
    logger.Start();
  } catch (const std::exception &e) {
    log.Error(std::string("orvane-logger: ") + e.what());
    return 1;
  }
  const TLoggerConfig &config = logger.Config();
  log("orvane-logger " ORVANE_VERSION ": " + std::to_string(config.Meters.size()) + " meter(s), store " +
      config.StoreFolder + OutputsText(config));

  reload = [&] {
    log("reloading " + configPath);
    auto next = Load(configPath, log);
    if (!next)
      return log.Warning("the configuration has problems: the logger goes on with the one it runs");
    try {
      logger.Reload(std::move(next->Config), std::move(next->Secrets));
    } catch (const std::exception &e) {
      log.Warning(std::string(e.what()) + ": the logger goes on with the configuration it runs");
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
  log("orvane-logger: stopped");
  return status;
}

} // namespace

int main(int argc, char *argv[]) {
  IgnoreFileSizeSignal();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], ServiceOption) == 0) {
      // The service manager's: its own thread runs the logger, and the
      // system's log takes its lines.
      try {
        TSystemLog system(ServiceName);
        return RunAsService(ServiceName, [&](TServiceRequests &requests) {
          return Run(argc, argv,
                     TLog([&system](TSeverity severity, const std::string &line) {
                       system.Write(severity == TSeverity::Error     ? TSystemLog::TType::Error
                                    : severity == TSeverity::Warning ? TSystemLog::TType::Warning
                                                                     : TSystemLog::TType::Information,
                                    line);
                     }),
                     &requests);
        });
      } catch (const std::exception &e) {
        std::fprintf(stderr, "orvane-logger: %s\n", e.what());
        return 1;
      }
    }
  // By hand, or as systemd's service, whose journal stamps each line and
  // takes its priority from a prefix (it says where it listens in JOURNAL_STREAM).
  const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  return Run(argc, argv, TLog([journal](TSeverity severity, const std::string &line) {
               std::fprintf(stderr, "%s%s\n", journal ? JournalPrefix(severity) : "", line.c_str());
               std::fflush(stderr);
             }),
             nullptr);
}
