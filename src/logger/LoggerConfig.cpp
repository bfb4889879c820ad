#include "logger/LoggerConfig.h"

#include "logger/HostPort.h"
#include "logger/InfluxLines.h"

#include "platform/PrivateFile.h"
#include "port/PortMap.h"
#include "settings/IniFile.h"
#include "text/AsciiText.h"
#include "text/IntConvert.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>

namespace orvane {

namespace {

using TItem = IniText::TItem;

constexpr std::string_view MeterPrefix = "meter ";
constexpr std::string_view LabelPrefix = "label.";
constexpr std::string_view UnitPrefix = "unit.";
constexpr int MaxSampleSeconds = 86400;

// A ";" or "#" at the value's start or after a blank starts a comment, as in
// the service files people copy examples from; one inside a word or inside
// quotes stays. Quotes around the whole value go.
std::string WithoutComment(std::string_view raw) {
  std::size_t from = 0;
  if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
    const std::size_t close = raw.find(raw.front(), 1);
    if (close != std::string_view::npos)
      from = close + 1;
  }
  for (std::size_t i = from; i < raw.size(); ++i)
    if ((raw[i] == ';' || raw[i] == '#') && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
      raw = raw.substr(0, i);
      break;
    }
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t'))
    raw.remove_suffix(1);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
    raw = raw.substr(1, raw.size() - 2);
  return std::string(raw);
}

bool IsComment(const TItem &item) {
  const std::string_view text = item.Kind == TItem::TKind::Key ? item.Key : item.Text;
  return text.starts_with(';') || text.starts_with('#');
}

// Names go into topics and folder names: nothing that means something there.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool IsTopicPrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/')
    return false;
  return prefix.find_first_of("+#") == std::string_view::npos && IsAscii(prefix);
}

std::optional<bool> Switch(std::string_view value) {
  for (const char *on : {"on", "yes", "true", "1"})
    if (SameTextAscii(value, on))
      return true;
  for (const char *off : {"off", "no", "false", "0"})
    if (SameTextAscii(value, off))
      return false;
  return std::nullopt;
}

// "HH:MM", 00:00 to 23:59, as minutes after midnight.
std::optional<int> TimeOfDay(std::string_view value) {
  if (value.size() != 5 || value[2] != ':')
    return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (value[i] < '0' || value[i] > '9')
      return std::nullopt;
  const int hours = (value[0] - '0') * 10 + (value[1] - '0');
  const int minutes = (value[3] - '0') * 10 + (value[4] - '0');
  if (hours > 23 || minutes > 59)
    return std::nullopt;
  return hours * 60 + minutes;
}

// The host:port after the scheme has a host and a port number.
bool IsBrokerAddress(std::string_view broker) {
  for (std::string_view scheme : {"tcp://", "ssl://", "mqtt://", "mqtts://"}) {
    if (!broker.starts_with(scheme))
      continue;
    return ParseHostPort(broker.substr(scheme.size())).has_value();
  }
  return false;
}

// http:// or https://, a host and port, and perhaps a path the server is under.
bool IsHttpUrl(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!url.starts_with(scheme))
      continue;
    std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    return ParseHostPort(rest.substr(0, slash)).has_value() && path.find_first_of("?# \t\"") == std::string_view::npos &&
           IsAscii(path) && std::none_of(path.begin(), path.end(), [](char c) { return c < 0x20; });
  }
  return false;
}

bool IsIpv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.');
    if ((part < 3) != (dot != std::string_view::npos))
      return false; // three dots, no more
    const std::string_view number = text.substr(0, dot);
    const auto value = TryStrToInt(number);
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string_view::npos ||
        !value || *value > 255)
      return false;
    text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
  }
  return true;
}

class TParser {
public:
  TParser(const TConfigEnvironment &environment, std::vector<TConfigProblem> &problems)
      : Env(environment), Problems(problems) {}

  TLoggerConfig Parse(std::string_view text) {
    TMeterConfig *meter = nullptr;
    TSection section = TSection::None;
    for (TItem item : IniText::Items(text)) {
      if (IsComment(item))
        continue;
      item.Value = WithoutComment(item.RawValue);
      if (item.Kind == TItem::TKind::Section) {
        meter = nullptr;
        section = OpenSection(item, meter);
        continue;
      }
      if (item.Kind == TItem::TKind::Other) {
        Problem(item.Line, "\"" + item.Text + "\" is neither a [section] nor a key = value line");
        continue;
      }
      if (section == TSection::None) {
        Problem(item.Line, "\"" + item.Key + "\" stands before any section");
        continue;
      }
      if (section == TSection::Unknown || !FirstTime(item))
        continue;
      if (section == TSection::Mqtt)
        MqttKey(item);
      else if (section == TSection::Http)
        HttpKey(item);
      else if (section == TSection::Influx)
        InfluxKey(item);
      else if (section == TSection::Store)
        StoreKey(item);
      else if (meter)
        MeterKey(item, *meter);
    }
    CheckWhole();
    return std::move(Config);
  }

private:
  enum class TSection { None, Unknown, Mqtt, Http, Influx, Store, Meter, DuplicateMeter };

  void Problem(int line, std::string what) { Problems.push_back({line, std::move(what)}); }

  TSection OpenSection(const TItem &item, TMeterConfig *&meter) {
    const std::string &name = item.Section;
    CurrentSection = name;
    if (SameTextAscii(name, "mqtt"))
      return Seen(MqttLine, item.Line, "[mqtt]") ? TSection::Mqtt : TSection::Unknown;
    if (SameTextAscii(name, "store"))
      return Seen(StoreLine, item.Line, "[store]") ? TSection::Store : TSection::Unknown;
    if (SameTextAscii(name, "http"))
      return Seen(HttpLine, item.Line, "[http]") ? TSection::Http : TSection::Unknown;
    if (SameTextAscii(name, "influx"))
      return Seen(InfluxLine, item.Line, "[influx]") ? TSection::Influx : TSection::Unknown;
    if (name.size() > MeterPrefix.size() && SameTextAscii(name.substr(0, MeterPrefix.size()), MeterPrefix)) {
      std::string meterName = name.substr(MeterPrefix.size());
      while (!meterName.empty() && meterName.front() == ' ')
        meterName.erase(0, 1);
      if (!IsPlainName(meterName)) {
        Problem(item.Line, "the meter name \"" + meterName +
                               "\" may hold only letters, digits, \"-\" and \"_\", at most 64 of them");
        return TSection::Unknown;
      }
      for (const auto &other : Config.Meters) {
        if (SameTextAscii(other.Name, meterName)) {
          Problem(item.Line, "meter \"" + meterName + "\" is defined twice (first at line " +
                                 std::to_string(other.Line) + ")");
          return TSection::Unknown;
        }
        if (EscapedMeterName(other.Name) == EscapedMeterName(meterName)) {
          Problem(item.Line, "meter \"" + meterName + "\" and meter \"" + other.Name + "\" (line " +
                                 std::to_string(other.Line) +
                                 ") would share topics and Home Assistant ids: give names that differ in more than "
                                 "\"-\" and \"_\"");
          return TSection::Unknown;
        }
      }
      Config.Meters.push_back({});
      meter = &Config.Meters.back();
      meter->Name = meterName;
      meter->Line = item.Line;
      return TSection::Meter;
    }
    Problem(item.Line, "unknown section [" + name + "]: sections are [mqtt], [influx], [http], [store] and [meter NAME]");
    return TSection::Unknown;
  }

  bool Seen(int &where, int line, const std::string &what) {
    if (where != 0) {
      Problem(line, what + " is given twice (first at line " + std::to_string(where) + ")");
      return false;
    }
    where = line;
    return true;
  }

  // A key given twice in one section is a mistake, not an override.
  bool FirstTime(const TItem &item) {
    std::string id = CurrentSection + "\n";
    for (char c : item.Key)
      id += AsciiLower(c);
    const auto [at, inserted] = KeyLines.emplace(id + "#" + std::to_string(Config.Meters.size()), item.Line);
    if (!inserted)
      Problem(item.Line, "\"" + item.Key + "\" is given twice (first at line " + std::to_string(at->second) + ")");
    return inserted;
  }

  void UnknownKey(const TItem &item, const char *known) {
    Problem(item.Line, "unknown key \"" + item.Key + "\" in [" + CurrentSection + "]: the keys are " + known);
  }

  void ReadableFile(const TItem &item, std::string &into) {
    into = item.Value;
    if (const std::string why = Env.UnreadableReason(item.Value); !why.empty())
      Problem(item.Line, item.Key + ": cannot read " + item.Value + ": " + why);
  }

  void MqttKey(const TItem &item) {
    TMqttConfig &mqtt = Config.Mqtt;
    const std::string &v = item.Value;
    Lines[AsciiKey(item.Key)] = item.Line;
    if (Is(item, "broker")) {
      mqtt.Broker = v;
      if (!IsBrokerAddress(v))
        Problem(item.Line, "broker wants tcp://HOST:PORT or ssl://HOST:PORT, not \"" + v + "\"");
    } else if (Is(item, "version")) {
      if (v == "3.1.1")
        mqtt.Version = 4;
      else if (v == "5")
        mqtt.Version = 5;
      else
        Problem(item.Line, "version wants 3.1.1 or 5, not \"" + v + "\"");
    } else if (Is(item, "client_id")) {
      mqtt.ClientId = v;
      if (!IsPlainName(v))
        Problem(item.Line, "client_id may hold only letters, digits, \"-\" and \"_\", at most 64 of them");
    } else if (Is(item, "user")) {
      mqtt.User = v;
    } else if (Is(item, "password_file")) {
      mqtt.PasswordFile = v;
      if (const std::string why = Env.PrivateFileProblem(v); !why.empty())
        Problem(item.Line, "password_file: " + why);
    } else if (Is(item, "ca_file")) {
      ReadableFile(item, mqtt.CaFile);
    } else if (Is(item, "cert_file")) {
      ReadableFile(item, mqtt.CertFile);
    } else if (Is(item, "key_file")) {
      mqtt.KeyFile = v;
      if (const std::string why = Env.PrivateFileProblem(v); !why.empty())
        Problem(item.Line, "key_file: " + why);
    } else if (Is(item, "topic_prefix")) {
      mqtt.TopicPrefix = v;
      if (!IsTopicPrefix(v))
        Problem(item.Line, "topic_prefix wants a topic without +, # or a leading or trailing /, not \"" + v + "\"");
    } else if (Is(item, "discovery")) {
      if (const auto on = Switch(v))
        mqtt.Discovery = *on;
      else
        Problem(item.Line, "discovery wants on or off, not \"" + v + "\"");
    } else if (Is(item, "discovery_prefix")) {
      mqtt.DiscoveryPrefix = v;
      if (!IsTopicPrefix(v))
        Problem(item.Line, "discovery_prefix wants a topic without +, # or a leading or trailing /");
    } else if (Is(item, "keepalive")) {
      const auto seconds = TryStrToInt(v);
      if (!seconds || *seconds < 5 || *seconds > 3600)
        Problem(item.Line, "keepalive wants a number of seconds from 5 to 3600, not \"" + v + "\"");
      else
        mqtt.KeepAliveSeconds = *seconds;
    } else {
      UnknownKey(item, "broker, version, client_id, user, password_file, ca_file, cert_file, key_file, "
                       "topic_prefix, discovery, discovery_prefix and keepalive");
    }
  }

  void HttpKey(const TItem &item) {
    THttpConfig &http = Config.Http;
    const std::string &v = item.Value;
    HttpLines[AsciiKey(item.Key)] = item.Line;
    if (Is(item, "listen")) {
      // HOST:PORT, the host as written, an IPv6 address in brackets.
      const auto address = ParseHostPort(v);
      if (!address)
        Problem(item.Line, "listen wants HOST:PORT, such as 127.0.0.1:8080, not \"" + v + "\"");
      else if (address->Host.find(':') == std::string::npos && !IsIpv4(address->Host))
        Problem(item.Line, "listen wants an address, such as 127.0.0.1 or [::1], not the name \"" + address->Host + "\"");
      else {
        http.Host = address->Host;
        http.Port = address->Port;
      }
    } else if (Is(item, "cert_file")) {
      ReadableFile(item, http.CertFile);
    } else if (Is(item, "key_file")) {
      http.KeyFile = v;
      if (const std::string why = Env.PrivateFileProblem(v); !why.empty())
        Problem(item.Line, "key_file: " + why);
    } else if (Is(item, "user")) {
      http.User = v;
      if (v.empty() || v.find(':') != std::string::npos)
        Problem(item.Line, "user wants a name without \":\"");
    } else if (Is(item, "password_file")) {
      http.PasswordFile = v;
      if (const std::string why = Env.PrivateFileProblem(v); !why.empty())
        Problem(item.Line, "password_file: " + why);
    } else if (Is(item, "streams")) {
      const auto streams = TryStrToInt(v);
      if (!streams || *streams < 1 || *streams > 1000 || v.find_first_not_of("0123456789") != std::string::npos)
        Problem(item.Line, "streams wants how many event streams to serve at once, 1 to 1000, not \"" + v + "\"");
      else
        http.Streams = *streams;
    } else {
      UnknownKey(item, "listen, streams, cert_file, key_file, user and password_file");
    }
  }

  void InfluxKey(const TItem &item) {
    TInfluxConfig &influx = Config.Influx;
    const std::string &v = item.Value;
    InfluxLines[AsciiKey(item.Key)] = item.Line;
    if (Is(item, "url")) {
      influx.Url = v;
      if (!IsHttpUrl(v))
        Problem(item.Line, "url wants http://HOST:PORT or https://HOST:PORT, not \"" + v + "\"");
    } else if (Is(item, "database") || Is(item, "org") || Is(item, "bucket")) {
      (Is(item, "database") ? influx.Database : Is(item, "org") ? influx.Org : influx.Bucket) = v;
      if (v.empty() || !IsAscii(v) || std::any_of(v.begin(), v.end(), [](char c) { return c < 0x20; }))
        Problem(item.Line, item.Key + " wants a name");
    } else if (Is(item, "user")) {
      influx.User = v;
      if (v.empty() || v.find(':') != std::string::npos)
        Problem(item.Line, "user wants a name without \":\"");
    } else if (Is(item, "password_file") || Is(item, "token_file")) {
      (Is(item, "token_file") ? influx.TokenFile : influx.PasswordFile) = v;
      if (const std::string why = Env.PrivateFileProblem(v); !why.empty())
        Problem(item.Line, item.Key + ": " + why);
    } else if (Is(item, "ca_file")) {
      ReadableFile(item, influx.CaFile);
    } else if (Is(item, "measurement")) {
      influx.Measurement = v;
      if (!IsPlainName(v))
        Problem(item.Line, "measurement may hold only letters, digits, \"-\" and \"_\", at most 64 of them");
    } else if (Is(item, "gzip")) {
      if (const auto on = Switch(v))
        influx.Gzip = *on;
      else
        Problem(item.Line, "gzip wants on or off, not \"" + v + "\"");
    } else if (Is(item, "batch")) {
      const auto readings = TryStrToInt(v);
      if (!readings || *readings < 1 || *readings > 100000 || v.find_first_not_of("0123456789") != std::string::npos)
        Problem(item.Line, "batch wants how many readings to write in one request, 1 to 100000, not \"" + v + "\"");
      else
        influx.Batch = *readings;
    } else {
      UnknownKey(item, "url, database, org, bucket, user, password_file, token_file, ca_file, measurement, gzip and batch");
    }
  }

  void StoreKey(const TItem &item) {
    if (Is(item, "folder")) {
      Config.StoreFolder = item.Value;
      if (item.Value.empty())
        Problem(item.Line, "folder wants the folder where readings are kept");
    } else {
      UnknownKey(item, "folder");
    }
  }

  void MeterKey(const TItem &item, TMeterConfig &meter) {
    const std::string &v = item.Value;
    if (Is(item, "port")) {
      meter.Port = v;
      CheckPort(item, meter);
      return;
    }
    for (TRequestKind kind : DataRequests) {
      const TRequestTexts &request = RequestTexts(kind);
      if (Is(item, request.Name))
        return RequestKey(item, meter, kind);
      if (SameTextAscii(item.Key, std::string(UnitPrefix) + std::string(request.Name)))
        return UnitKey(item, meter, kind);
    }
    if (item.Key.size() > LabelPrefix.size() && SameTextAscii(item.Key.substr(0, LabelPrefix.size()), LabelPrefix)) {
      const std::string label = item.Key.substr(LabelPrefix.size());
      if (!IsPlainName(label))
        Problem(item.Line, "the label name \"" + label + "\" may hold only letters, digits, \"-\" and \"_\"");
      else
        meter.Labels.emplace_back(label, v);
      return;
    }
    UnknownKey(item, ("port, " + RequestKeyList() + ", unit.REQUEST and label.NAME").c_str());
  }

  // The plan of the request, made when it is first named.
  static TRequestPlan &PlanOf(TMeterConfig &meter, TRequestKind kind) {
    for (auto &plan : meter.Requests)
      if (plan.Kind == kind)
        return plan;
    TRequestPlan plan;
    plan.Kind = kind;
    // In the table's order, whatever the file's.
    const auto at = std::find_if(meter.Requests.begin(), meter.Requests.end(),
                                 [kind](const TRequestPlan &p) { return p.Kind > kind; });
    return *meter.Requests.insert(at, plan);
  }

  void RequestKey(const TItem &item, TMeterConfig &meter, TRequestKind kind) {
    const std::string &v = item.Value;
    const std::string name(RequestTexts(kind).Name);
    switch (RequestTexts(kind).Rule) {
    case TScheduleRule::EverySeconds: {
      const auto seconds = TryStrToInt(v);
      if (!seconds || *seconds < 1 || *seconds > MaxSampleSeconds || v.find_first_not_of("0123456789") != std::string::npos)
        Problem(item.Line, name + " wants a number of seconds from 1 to 86400, not \"" + v + "\"");
      else
        PlanOf(meter, kind).EverySeconds = *seconds;
      return;
    }
    case TScheduleRule::HalfHours:
      if (const auto on = Switch(v); !on)
        Problem(item.Line, name + " wants on or off, not \"" + v + "\"");
      else if (*on)
        PlanOf(meter, kind);
      return;
    case TScheduleRule::TimeOfDay:
      if (const auto minute = TimeOfDay(v); !minute)
        Problem(item.Line, name + " wants a time of day as HH:MM, 00:00 to 23:59, not \"" + v + "\"");
      else
        PlanOf(meter, kind).AtMinute = *minute;
      return;
    case TScheduleRule::Never:
      return; // no data request has it
    }
  }

  void UnitKey(const TItem &item, TMeterConfig &meter, TRequestKind kind) {
    const std::string &v = item.Value;
    const bool printable = std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
    if (v.empty() || v.size() > 32 || !printable) {
      Problem(item.Line, item.Key + " wants the unit its values are in, such as W/m² or °C, at most 32 bytes");
      return;
    }
    Units.push_back({&meter - Config.Meters.data(), kind, v, item.Line});
  }

  // "sample, 30min, daily", from the request table.
  static std::string RequestKeyList() {
    std::string list;
    for (TRequestKind kind : DataRequests)
      list += (list.empty() ? "" : ", ") + std::string(RequestTexts(kind).Name);
    return list;
  }

  // "sample = SECONDS, 30min = on or daily = HH:MM", from the request table.
  static std::string RequestHints() {
    std::string hints;
    for (std::size_t i = 0; i < DataRequests.size(); ++i) {
      const TRequestTexts &request = RequestTexts(DataRequests[i]);
      if (i > 0)
        hints += i + 1 == DataRequests.size() ? " or " : ", ";
      hints += std::string(request.Name) + " = ";
      switch (request.Rule) {
      case TScheduleRule::EverySeconds:
        hints += "SECONDS";
        break;
      case TScheduleRule::HalfHours:
        hints += "on";
        break;
      case TScheduleRule::TimeOfDay:
        hints += "HH:MM";
        break;
      case TScheduleRule::Never:
        break;
      }
    }
    return hints;
  }

  void CheckPort(const TItem &item, const TMeterConfig &meter) {
    const std::string &port = item.Value;
    std::string device;
    if (!IsDevicePath(port)) {
      const int number = GetPortNum(port);
      if (port.size() < 4 || !SameTextAscii(port.substr(0, 3), "COM") || number < 1 || number > 65535) {
        Problem(item.Line, "port wants a COM name such as COM3 or a device path, not \"" + port + "\"");
        return;
      }
      device = Env.DeviceOf(port);
      if (device.empty())
        device = ComName(number);
    } else {
      device = Env.DeviceOf(port);
    }
    for (const auto &[other, where] : Ports)
      if (other.second == device) {
        Problem(item.Line, "meter \"" + meter.Name + "\" and meter \"" + other.first + "\" (line " +
                               std::to_string(where) + ") are on one port, " + device);
        return;
      }
    Ports.push_back({{meter.Name, device}, item.Line});
  }

  void CheckWhole() {
    const TMqttConfig &mqtt = Config.Mqtt;
    if (MqttLine == 0 && InfluxLine == 0 && HttpLine == 0)
      Problem(1, "there is no output: give [mqtt] (broker = tcp://HOST:1883), [influx] (url = http://HOST:8086) or "
                 "[http] (listen = 127.0.0.1:8080)");
    else if (MqttLine == 0)
      ; // no broker: readings go to the other outputs
    else if (mqtt.Broker.empty())
      Problem(MqttLine, "[mqtt] names no broker: give broker = tcp://HOST:1883 or ssl://HOST:8883");
    else if (mqtt.Secure() && mqtt.CaFile.empty())
      Problem(Lines["broker"], "an ssl:// broker needs ca_file, the certificate authority that signed its certificate");
    if (!mqtt.PasswordFile.empty() && mqtt.User.empty())
      Problem(Lines["password_file"], "password_file needs user");
    if ((!mqtt.CertFile.empty() || !mqtt.KeyFile.empty()) && !mqtt.Secure() && !mqtt.Broker.empty())
      Problem(Lines[mqtt.CertFile.empty() ? "key_file" : "cert_file"], "a client certificate needs an ssl:// broker");
    if (mqtt.CertFile.empty() != mqtt.KeyFile.empty())
      Problem(Lines[mqtt.CertFile.empty() ? "key_file" : "cert_file"], "cert_file and key_file go together");
    const THttpConfig &http = Config.Http;
    if (HttpLine != 0 && !http.Enabled() && HttpLines.count("listen") == 0)
      Problem(HttpLine, "[http] names no address: give listen = 127.0.0.1:8080");
    if (http.CertFile.empty() != http.KeyFile.empty())
      Problem(HttpLines[http.CertFile.empty() ? "key_file" : "cert_file"], "cert_file and key_file go together");
    if (http.User.empty() != http.PasswordFile.empty())
      Problem(HttpLines[http.User.empty() ? "password_file" : "user"], "user and password_file go together");
    CheckInflux();
    if (StoreLine == 0)
      Problem(1, "there is no [store] section: it names the folder where readings are kept");
    else if (Config.StoreFolder.empty())
      Problem(StoreLine, "[store] names no folder: give folder = /var/lib/orvanekvx/readings");
    if (Config.Meters.empty())
      Problem(1, "there is no [meter NAME] section: the logger has nothing to read");
    for (const auto &unit : Units) {
      TMeterConfig &meter = Config.Meters[static_cast<std::size_t>(unit.Meter)];
      bool planned = false;
      for (auto &plan : meter.Requests)
        if (plan.Kind == unit.Request) {
          plan.Unit = unit.Text;
          planned = true;
        }
      if (!planned)
        Problem(unit.Line, std::string(UnitPrefix) + std::string(RequestTexts(unit.Request).Name) + " is given, but [meter " +
                               meter.Name + "] does not ask for " + std::string(RequestTexts(unit.Request).Name));
    }
    for (const auto &meter : Config.Meters) {
      if (meter.Port.empty())
        Problem(meter.Line, "[meter " + meter.Name + "] has no port");
      if (meter.Requests.empty())
        Problem(meter.Line, "[meter " + meter.Name + "] asks for nothing: give " + RequestHints());
    }
  }

  void CheckInflux() {
    const TInfluxConfig &influx = Config.Influx;
    if (InfluxLine == 0)
      return;
    const auto line = [this](const char *key) { return InfluxLines[key]; };
    if (!influx.Enabled()) {
      if (InfluxLines.count("url") == 0)
        Problem(InfluxLine, "[influx] names no url: give url = http://HOST:8086");
      return;
    }
    if (influx.Database.empty() == influx.Bucket.empty())
      Problem(InfluxLine, "[influx] wants either database (InfluxDB 1.x) or org and bucket (2.x and 3.x)");
    if (!influx.Bucket.empty() && influx.Org.empty())
      Problem(line("bucket"), "bucket needs org");
    if (!influx.Org.empty() && influx.Bucket.empty())
      Problem(line("org"), "org needs bucket");
    if (influx.User.empty() != influx.PasswordFile.empty())
      Problem(line(influx.User.empty() ? "password_file" : "user"), "user and password_file go together");
    if (!influx.TokenFile.empty() && !influx.User.empty())
      Problem(line("token_file"), "token_file and user are two logins: give one");
    if (influx.Secure() && influx.CaFile.empty())
      Problem(line("url"), "an https:// url needs ca_file, the certificate authority that signed the server's certificate");
    if (!influx.CaFile.empty() && !influx.Secure())
      Problem(line("ca_file"), "ca_file needs an https:// url");
    // Labels become tags beside these: one of those names would take their place.
    for (const auto &meter : Config.Meters)
      for (const auto &[label, value] : meter.Labels)
        for (std::string_view tag : InfluxTags)
          if (SameTextAscii(label, tag))
            Problem(meter.Line, "[meter " + meter.Name + "] has the label " + label +
                                    ", which [influx] writes as a tag of its own: give it another name");
  }

  static std::string AsciiKey(std::string_view key) {
    std::string lower(key);
    for (char &c : lower)
      c = AsciiLower(c);
    return lower;
  }
  static bool Is(const TItem &item, std::string_view name) { return SameTextAscii(item.Key, name); }

  const TConfigEnvironment &Env;
  std::vector<TConfigProblem> &Problems;
  TLoggerConfig Config;
  std::string CurrentSection;
  int MqttLine = 0, StoreLine = 0, HttpLine = 0, InfluxLine = 0;
  std::map<std::string, int> HttpLines;   // of the [http] keys, by lower-case name
  std::map<std::string, int> InfluxLines; // of the [influx] keys
  std::map<std::string, int> KeyLines;
  std::map<std::string, int> Lines; // of the [mqtt] keys, by lower-case name
  std::vector<std::pair<std::pair<std::string, std::string>, int>> Ports;
  // Units are set once the whole file is read: a unit may come before its request.
  struct TUnit {
    std::ptrdiff_t Meter;
    TRequestKind Request;
    std::string Text;
    int Line;
  };
  std::vector<TUnit> Units;
};

std::string Unreadable(const std::string &path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return "it is a folder";
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open())
    return std::strerror(errno);
  char byte;
  file.read(&byte, 1);
  return file.bad() ? "it cannot be read" : "";
}

} // namespace

std::string EscapedMeterName(std::string_view name) {
  std::string escaped;
  for (char c : name)
    escaped += c == '-' ? '_' : AsciiLower(c);
  return escaped;
}

const TRequestPlan *TMeterConfig::Plan(TRequestKind kind) const {
  for (const auto &plan : Requests)
    if (plan.Kind == kind)
      return &plan;
  return nullptr;
}

bool TMeterConfig::SameSetup(const TMeterConfig &other) const {
  return Name == other.Name && Port == other.Port && Requests == other.Requests && Labels == other.Labels;
}

std::vector<TRequestKind> RequestsOf(const TMeterConfig &meter) {
  std::vector<TRequestKind> requests;
  for (const auto &plan : meter.Requests)
    requests.push_back(plan.Kind);
  return requests;
}

TConfigEnvironment TConfigEnvironment::System() {
  TConfigEnvironment environment;
  environment.UnreadableReason = Unreadable;
  environment.PrivateFileProblem = [](const std::string &path) -> std::string {
    try {
      ReadPrivateFile(path);
      return {};
    } catch (const std::exception &e) {
      return e.what();
    }
  };
  environment.DeviceOf = [](const std::string &port) {
    if (IsDevicePath(port)) {
      std::error_code error;
      const auto canonical = std::filesystem::weakly_canonical(port, error);
      return error ? port : canonical.string();
    }
    const TPortMap map = TPortMap::FromSystem(TSystemPaths::FromEnvironment());
    const auto device = map.Device(GetPortNum(port));
    if (!device)
      return std::string();
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(device->Path, error);
    return error ? device->Path : canonical.string();
  };
  return environment;
}

TLoggerConfig ParseLoggerConfig(std::string_view text, const TConfigEnvironment &environment,
                                std::vector<TConfigProblem> &problems) {
  return TParser(environment, problems).Parse(text);
}

} // namespace orvane
