#pragma once

#include "logger/outputs/mqtt/MqttConfig.h"

#include <string>

namespace orvane {

// Where a logger publishes, under its topic prefix and Home Assistant's
// discovery prefix, and the ids Home Assistant knows its devices by.
//   <prefix>/status                    the logger: online, or offline (its last will)
//   <prefix>/<meter>/status            online, unreachable; offline when the logger stops
//   <prefix>/<meter>/<request>         every reading, once, in order (QoS 1)
//   <prefix>/<meter>/<request>/state   the newest reading's last value, retained
//   <prefix>/<meter>/last              when the newest reading of any request was taken, retained
// A meter's topics lie one level below the logger's own, so no meter name
// meets it.
class TMqttTopics {
public:
  explicit TMqttTopics(const TMqttConfig &mqtt) : Prefix(mqtt.TopicPrefix), DiscoveryPrefix(mqtt.DiscoveryPrefix) {}

  std::string LoggerStatus() const { return Prefix + "/status"; }
  std::string MeterStatus(const std::string &meter) const { return Prefix + "/" + meter + "/status"; }
  std::string Reading(const std::string &meter, TRequestKind request) const;
  std::string State(const std::string &meter, TRequestKind request) const { return Reading(meter, request) + "/state"; }
  std::string LastReading(const std::string &meter) const { return Prefix + "/" + meter + "/last"; }

  // Home Assistant: its own status (its birth message), the logger's device,
  // a meter's device, and where the first version put one sensor each.
  std::string HomeAssistantStatus() const { return DiscoveryPrefix + "/status"; }
  std::string LoggerDiscovery() const { return DiscoveryPrefix + "/device/" + LoggerId() + "/config"; }
  std::string MeterDiscovery(const std::string &meter) const {
    return DiscoveryPrefix + "/device/" + DeviceId(meter) + "/config";
  }
  std::string FirstVersionDiscovery(const std::string &meter, TRequestKind request) const;

  // "orvane" for the logger, "orvane_par-bay2" for a meter: a meter's always
  // has more after the logger's.
  std::string LoggerId() const;
  std::string DeviceId(const std::string &meter) const { return LoggerId() + "_" + meter; }

private:
  std::string Prefix, DiscoveryPrefix;
};

} // namespace orvane
