#pragma once

#include "meter/ReadingJson.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One request the logger makes of a meter, and when: its rule is the
// request table's (MeterKinds.h).
struct TRequestPlan {
  TRequestKind Kind = rkSample;
  int EverySeconds = 0; // for requests made every so many seconds
  int AtMinute = 0;     // for requests made at a time of day: minutes after local midnight
  std::string Unit;     // what its values measure, as the user gave it; empty: not given
  bool operator==(const TRequestPlan &) const = default;
};

// One meter the logger polls: where it is and what to ask it when.
struct TMeterConfig {
  std::string Name; // in topics, ids and the store's folder names
  int Line = 0;     // of its section, for messages
  std::string Port; // "COM3", a device path or a /dev/serial/by-id/ path
  std::vector<TRequestPlan> Requests; // in the request table's order
  TLabels Labels;

  const TRequestPlan *Plan(TRequestKind kind) const;
  // The same meter, asked the same things: a reload leaves it as it runs.
  bool SameSetup(const TMeterConfig &other) const;
};

// What the meter is asked, in the request table's order.
std::vector<TRequestKind> RequestsOf(const TMeterConfig &meter);

// One output's section of the configuration, as its kind read it. Each kind
// has its own (outputs/<kind>/); the logger compares them on a reload.
class IOutputConfig {
public:
  virtual ~IOutputConfig() = default;
  virtual bool Same(const IOutputConfig &other) const = 0;
  // Where its secret is kept (a password, a token), and the key that named
  // it; empty: it has none.
  struct TSecretFile {
    std::string Key, Path;
  };
  virtual TSecretFile SecretFile() const { return {}; }
  bool operator==(const IOutputConfig &) const = default; // so a kind's compares its fields alone
};

// A kind's configuration compares as its fields do.
template <typename TConfig> class TOutputConfigOf : public IOutputConfig {
public:
  bool operator==(const TOutputConfigOf &) const = default;
  bool Same(const IOutputConfig &other) const override {
    const auto *same = dynamic_cast<const TConfig *>(&other);
    return same && *same == static_cast<const TConfig &>(*this);
  }
};

struct TConfiguredOutput {
  std::string Name; // its section: "mqtt"
  std::shared_ptr<const IOutputConfig> Config;
  int Line = 0; // of its section
};

struct TLoggerConfig {
  std::vector<TConfiguredOutput> Outputs; // those given, in the outputs' table order
  std::string StoreFolder;
  std::vector<TMeterConfig> Meters;

  // The output's configuration when it is given.
  template <typename TConfig> const TConfig *Output() const {
    for (const auto &output : Outputs)
      if (const auto *config = dynamic_cast<const TConfig *>(output.Config.get()))
        return config;
    return nullptr;
  }
};

// Something wrong with the configuration, at its line (the line of the section
// that lacks something, or 1 when the whole section is missing).
struct TConfigProblem {
  int Line = 0;
  std::string What;
};

// What the checks need of the machine: whether a file can be read (the reason
// when not), the password file read as a secret, and the device a port names.
struct TConfigEnvironment {
  std::function<std::string(const std::string &path)> UnreadableReason;
  std::function<std::string(const std::string &path)> PrivateFileProblem;
  std::function<std::string(const std::string &port)> DeviceOf;
  static TConfigEnvironment System(); // the files and ports of this machine
};

// A meter's name as topics and Home Assistant's ids compare it: in lower case,
// with "-" as "_". Two meters whose names match so would share them.
std::string EscapedMeterName(std::string_view name);

// Reads the logger's configuration text and every problem in it.
TLoggerConfig ParseLoggerConfig(std::string_view text, const TConfigEnvironment &environment,
                                std::vector<TConfigProblem> &problems);

} // namespace orvane
