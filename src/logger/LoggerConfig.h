#pragma once

#include "meter/ReadingJson.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One meter the logger polls: where it is and what to ask it when.
struct TMeterConfig {
  std::string Name; // in topics and the store's folder names
  int Line = 0;     // of its section, for messages
  std::string Port; // "COM3", a device path or a /dev/serial/by-id/ path
  int SampleSeconds = 0;                 // sample data every so many seconds; 0: never
  bool ThirtyMinutes = false;            // the half-hour averages at :00 and :30
  std::optional<int> DailyMinute;        // the daily totals at this minute of the day
  TLabels Labels;
};

struct TMqttConfig {
  std::string Broker; // tcp://host:port or ssl://host:port
  int Version = 4;    // MQTT 3.1.1 (4) or 5
  std::string ClientId;
  std::string User;
  std::string PasswordFile;
  std::string CaFile, CertFile, KeyFile;
  std::string TopicPrefix = "orvane";
  bool Discovery = true;
  std::string DiscoveryPrefix = "homeassistant";
  int KeepAliveSeconds = 60;

  bool Secure() const { return Broker.starts_with("ssl://"); }
};

struct TLoggerConfig {
  TMqttConfig Mqtt;
  std::string StoreFolder;
  std::vector<TMeterConfig> Meters;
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

// Reads the logger's configuration text and every problem in it.
TLoggerConfig ParseLoggerConfig(std::string_view text, const TConfigEnvironment &environment,
                                std::vector<TConfigProblem> &problems);

} // namespace orvane
