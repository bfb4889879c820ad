/*
 * Builds the JSON texts that the MQTT output publishes for Home Assistant: discovery for a meter
 * or the logger, and the payloads its sensors read. Each text is put together by hand from the
 * arguments alone, with variable strings going through JsonString. The templates in the discovery
 * name the payload keys "value" and "time", so both sides must change together.
 */
#include "logger/outputs/mqtt/HomeAssistant.h"

#include "logger/Schedule.h"
#include "platform/ProductNames.h"

namespace orvane {

namespace {

std::string Origin() {
  return "{\"name\":\"orvane-logger\",\"sw\":" + JsonString(ProductVersion) + ",\"url\":" + JsonString(ProductWebsite) +
         "}";
}


} // namespace

std::optional<std::string> DeviceClass(const std::string &unit, TMeterKind kind) {
  if (unit == "W/m²")
    return "irradiance";
  if (unit == "°C" || unit == "°F" || unit == "K")
    return "temperature";
  // A percentage says moisture only on a moisture meter. While the kind is still unknown it gets
  // no class; discovery is sent again once the meter has named itself.
  if (unit == "%" && kind == mkMoisture)
    return "moisture";
  return std::nullopt;
}

// An interval of 300 s gives 660 s.
int ExpireAfterSeconds(const TRequestPlan &plan) { return 2 * IntervalSeconds(plan) + 60; }

std::string MeterDiscovery(const TMqttTopics &topics, const TMeterConfig &meter, TMeterKind kind) {
  const std::string id = topics.DeviceId(meter.Name);
  std::string json = "{\"dev\":{\"ids\":[" + JsonString(id) + "],\"name\":" + JsonString(meter.Name) +
                     ",\"mf\":" + JsonString(OrganisationName);
  if (kind != mkUnknown)
    json += ",\"mdl\":" + JsonString(MeterKindTexts(kind).Name);
  json += ",\"sw\":" + JsonString(ProductVersion) + ",\"via_device\":" + JsonString(topics.LoggerId()) + "}";
  json += ",\"o\":" + Origin();
  // Both topics must say "online". The template turns every other status text of the meter into
  // "offline", so a new status needs no change here.
  json += ",\"avty\":[{\"t\":" + JsonString(topics.LoggerStatus()) + "},{\"t\":" +
          JsonString(topics.MeterStatus(meter.Name)) +
          ",\"val_tpl\":\"{{ 'online' if value == 'online' else 'offline' }}\"}],\"avty_mode\":\"all\"";
  json += ",\"qos\":1,\"cmps\":{";
  for (const TRequestPlan &plan : meter.Requests) {
    const std::string name(RequestName(plan.Kind));
    // The name keys the component and ends its unique id, so it must differ between a meter's
    // requests and not be "last", which is taken below.
    json += JsonString(name) + ":{\"p\":\"sensor\",\"name\":" + JsonString(RequestTexts(plan.Kind).Caption) +
            ",\"uniq_id\":" + JsonString(id + "_" + name) + ",\"obj_id\":" + JsonString(id + "_" + name) +
            ",\"stat_t\":" + JsonString(topics.State(meter.Name, plan.Kind)) +
            ",\"val_tpl\":\"{{ value_json.value }}\",\"stat_cla\":\"measurement\",\"exp_aft\":" +
            std::to_string(ExpireAfterSeconds(plan));
    if (!plan.Unit.empty())
      json += ",\"unit_of_meas\":" + JsonString(plan.Unit);
    if (const auto deviceClass = DeviceClass(plan.Unit, kind))
      json += ",\"dev_cla\":" + JsonString(*deviceClass);
    // The comma can stay after the final request, because "last" follows even when the meter has
    // no requests.
    json += "},";
  }
  json += "\"last\":{\"p\":\"sensor\",\"name\":\"Last reading\",\"uniq_id\":" + JsonString(id + "_last") +
          ",\"obj_id\":" + JsonString(id + "_last") + ",\"stat_t\":" + JsonString(topics.LastReading(meter.Name)) +
          ",\"val_tpl\":\"{{ value_json.time }}\",\"dev_cla\":\"timestamp\"}}}";
  return json;
}

std::string LoggerDiscovery(const TMqttTopics &topics, const TMqttConfig &mqtt) {
  const std::string id = topics.LoggerId();
  return "{\"dev\":{\"ids\":[" + JsonString(id) + "],\"name\":" + JsonString(mqtt.ClientId) +
         ",\"mf\":" + JsonString(OrganisationName) + ",\"mdl\":\"orvane-logger\",\"sw\":" + JsonString(ProductVersion) +
         "},\"o\":" + Origin() + ",\"qos\":1,\"cmps\":{\"running\":{\"p\":\"binary_sensor\",\"name\":\"Running\"," +
         "\"uniq_id\":" + JsonString(id + "_running") + ",\"obj_id\":" + JsonString(id + "_running") +
         ",\"stat_t\":" + JsonString(topics.LoggerStatus()) +
         ",\"pl_on\":\"online\",\"pl_off\":\"offline\",\"dev_cla\":\"running\"}}}";
}

std::string StatePayload(const TStampedReading &reading) {
  // Emptiness is tested first, since back() needs an element. The value goes in without quotes, so
  // text that is no JSON number would break the payload; null takes its place.
  const std::string value =
      reading.Values.empty() || !IsJsonNumber(reading.Values.back()) ? "null" : reading.Values.back();
  return "{\"value\":" + value + ",\"time\":" + JsonString(reading.RequestTime) + ",\"key\":" + JsonString(reading.Key) +
         "}";
}

std::string LastReadingPayload(const TStampedReading &reading) {
  return "{\"time\":" + JsonString(reading.RequestTime) + ",\"request\":" + JsonString(RequestName(reading.Request)) +
         ",\"key\":" + JsonString(reading.Key) + "}";
}

} // namespace orvane
