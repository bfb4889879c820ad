#pragma once

#include "meter/ReadingJson.h"

#include <functional>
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

struct TMqttConfig {
  std::string Broker; // tcp://host:port or ssl://host:port
  int Version = 4;    // MQTT 3.1.1 (4) or 5
  std::string ClientId = "orvane-logger"; // the logger's one connection
  std::string User;
  std::string PasswordFile;
  std::string CaFile, CertFile, KeyFile;
  std::string TopicPrefix = "orvane";
  bool Discovery = true;
  std::string DiscoveryPrefix = "homeassistant";
  int KeepAliveSeconds = 60;

  bool Enabled() const { return !Broker.empty(); }
  bool Secure() const { return Broker.starts_with("ssl://") || Broker.starts_with("mqtts://"); }
  bool operator==(const TMqttConfig &) const = default;
};

// The page, off unless [http] names where it listens.
struct THttpConfig {
  std::string Host; // as written: 127.0.0.1, ::1, 0.0.0.0, a name
  int Port = 0;
  std::string CertFile, KeyFile; // TLS, both or neither
  std::string User, PasswordFile; // a login, both or neither
  int Streams = 16; // event streams served at once: each holds a thread of the server's
  bool Enabled() const { return Port != 0; }
  bool Secure() const { return !CertFile.empty(); }
  bool operator==(const THttpConfig &) const = default;
};

// Readings written into a database that speaks InfluxDB's line protocol,
// off unless [influx] names its url.
struct TInfluxConfig {
  std::string Url;      // http://HOST:PORT or https://HOST:PORT, a path before /write kept
  std::string Database; // InfluxDB 1.x and its kind: /write?db=
  std::string Org, Bucket; // InfluxDB 2.x and 3.x: /api/v2/write
  std::string User, PasswordFile; // a login, both or neither
  std::string TokenFile;
  std::string CaFile; // for https, the authority that signed the server's certificate
  std::string Measurement = "orvane";
  bool Gzip = true;
  int Batch = 5000; // readings in one request, at most

  bool Enabled() const { return !Url.empty(); }
  bool Secure() const { return Url.starts_with("https://"); }
  bool operator==(const TInfluxConfig &) const = default;
};

struct TLoggerConfig {
  TMqttConfig Mqtt;
  THttpConfig Http;
  TInfluxConfig Influx;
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

// A meter's name as topics and Home Assistant's ids compare it: in lower case,
// with "-" as "_". Two meters whose names match so would share them.
std::string EscapedMeterName(std::string_view name);

// Reads the logger's configuration text and every problem in it.
TLoggerConfig ParseLoggerConfig(std::string_view text, const TConfigEnvironment &environment,
                                std::vector<TConfigProblem> &problems);

} // namespace orvane
