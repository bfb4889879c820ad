#pragma once

#include "logger/outputs/mqtt/MqttTopics.h"
#include "meter/ReadingJson.h"

#include <optional>
#include <string>

namespace orvane {

// Home Assistant's device-based discovery: one retained message a device,
// holding its sensors. A meter's device has a sensor for each request it is
// asked and a timestamp sensor "Last reading"; it is available while both the
// logger and the meter say "online". The logger has a device of its own,
// which every meter's names as the one it comes through.
std::string MeterDiscovery(const TMqttTopics &topics, const TMeterConfig &meter, TMeterKind kind);
std::string LoggerDiscovery(const TMqttTopics &topics, const TMqttConfig &mqtt);

// A request's retained state: the reading's last value as a number (null when
// it has none or it is no number), when it was taken, and its key.
std::string StatePayload(const TStampedReading &reading);
// A meter's newest reading of any request: when, which, and its key.
std::string LastReadingPayload(const TStampedReading &reading);

// The device class Home Assistant accepts for the unit on this meter, if any:
// irradiance for W/m², temperature for °C, °F or K, moisture for % on a
// moisture meter. Without one, Home Assistant takes any unit.
std::optional<std::string> DeviceClass(const std::string &unit, TMeterKind kind);
// How long a state stays valid without a newer one: two of the request's
// intervals and a minute, so one missed reading does not make it unavailable.
int ExpireAfterSeconds(const TRequestPlan &plan);

} // namespace orvane
