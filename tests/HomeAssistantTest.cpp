/*
 * Checks how meters and readings are described to Home Assistant over MQTT: the device class for a
 * unit, the discovery message of a meter and the payload of a state. The templates in the
 * discovery message pick value and time out of the JSON that StatePayload writes, so the two
 * functions have to agree on those names. Payloads are compared as whole strings, so the order of
 * fields counts too.
 */
#include "logger/outputs/mqtt/HomeAssistant.h"

#include "platform/ProductNames.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Unit and kind decide together, and the unit must match in spelling: % is moisture for mkMoisture
// but gives nothing for mkOxygen, and W/m2 with a plain 2 gives nothing where W/m² gives
// irradiance.
TEST(HomeAssistant, ADeviceClassOnlyWhereHomeAssistantTakesTheUnitForIt) {
  const struct {
    const char *unit;
    TMeterKind kind;
    std::optional<std::string> deviceClass;
  } cases[] = {
      {"W/m²", mkPyranometer, "irradiance"}, {"W/m2", mkPyranometer, std::nullopt},
      {"°C", mkTemperature, "temperature"},  {"°F", mkTemperature, "temperature"},
      {"K", mkInfrared, "temperature"},      {"C", mkTemperature, std::nullopt},
      {"%", mkMoisture, "moisture"},         {"%", mkOxygen, std::nullopt},
      {"µmol/m²/s", mkQuantum, std::nullopt}, {"", mkQuantum, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DeviceClass(c.unit, c.kind), c.deviceClass) << c.unit << " " << int(c.kind);
}

TEST(HomeAssistant, AMetersDeviceHoldsASensorPerRequestAndItsLastReading) {
  TMqttConfig mqtt;
  // The slash stays in topics but becomes an underscore in ids, as in lab_orvane_par-1.
  mqtt.TopicPrefix = "lab/orvane";
  TMeterConfig meter;
  meter.Name = "par-1";
  meter.Requests = {{rkSample, 60, 0, "W/m²"}, {rkDailyTotals, 0, 5, ""}};
  const std::string maker(OrganisationName), version(ProductVersion), website(ProductWebsite);
  // The sensors follow the order of Requests, with last added at the end. Both exp_aft values fit
  // two periods plus 60 seconds: 2 * 60 + 60 = 180 for the sample and 2 * 86400 + 60 = 172860 for
  // the daily totals.
  EXPECT_EQ(MeterDiscovery(TMqttTopics(mqtt), meter, mkPyranometer),
            "{\"dev\":{\"ids\":[\"lab_orvane_par-1\"],\"name\":\"par-1\",\"mf\":\"" + maker +
                "\",\"mdl\":\"Pyranometer Meter\",\"sw\":\"" + version +
                "\",\"via_device\":\"lab_orvane\"},"
                "\"o\":{\"name\":\"orvane-logger\",\"sw\":\"" + version + "\",\"url\":\"" + website + "\"},"
                "\"avty\":[{\"t\":\"lab/orvane/status\"},{\"t\":\"lab/orvane/par-1/status\","
                "\"val_tpl\":\"{{ 'online' if value == 'online' else 'offline' }}\"}],\"avty_mode\":\"all\",\"qos\":1,"
                "\"cmps\":{"
                "\"sample\":{\"p\":\"sensor\",\"name\":\"Sample Data\",\"uniq_id\":\"lab_orvane_par-1_sample\","
                "\"obj_id\":\"lab_orvane_par-1_sample\",\"stat_t\":\"lab/orvane/par-1/sample/state\","
                "\"val_tpl\":\"{{ value_json.value }}\",\"stat_cla\":\"measurement\",\"exp_aft\":180,"
                "\"unit_of_meas\":\"W/m²\",\"dev_cla\":\"irradiance\"},"
                "\"daily\":{\"p\":\"sensor\",\"name\":\"Daily Totals\",\"uniq_id\":\"lab_orvane_par-1_daily\","
                "\"obj_id\":\"lab_orvane_par-1_daily\",\"stat_t\":\"lab/orvane/par-1/daily/state\","
                "\"val_tpl\":\"{{ value_json.value }}\",\"stat_cla\":\"measurement\",\"exp_aft\":172860},"
                "\"last\":{\"p\":\"sensor\",\"name\":\"Last reading\",\"uniq_id\":\"lab_orvane_par-1_last\","
                "\"obj_id\":\"lab_orvane_par-1_last\",\"stat_t\":\"lab/orvane/par-1/last\","
                "\"val_tpl\":\"{{ value_json.time }}\",\"dev_cla\":\"timestamp\"}}}");
  // Before the meter names itself there is no model.
  EXPECT_EQ(MeterDiscovery(TMqttTopics(mqtt), meter, mkUnknown).find("mdl"), std::string::npos);
}

TEST(HomeAssistant, AStateIsTheLastValueAsANumberOrNull) {
  TStampedReading reading;
  reading.Key = "20261215T133000.250Z-9f86d081";
  reading.RequestTime = "2026-12-15T14:30:00.250+01:00";
  const struct {
    std::vector<std::string> values;
    const char *value;
  } cases[] = {{{"1.5", "-0.25"}, "-0.25"}, {{"7", "12-"}, "null"}, {{}, "null"}, {{"1e3"}, "1e3"}};
  // Only the last value counts: 12- is not a number and gives null even though 7 comes before it.
  // A number is passed on as it was written, so 1e3 stays 1e3.
  for (const auto &c : cases) {
    reading.Values = c.values;
    EXPECT_EQ(StatePayload(reading), std::string("{\"value\":") + c.value +
                                         ",\"time\":\"2026-12-15T14:30:00.250+01:00\","
                                         "\"key\":\"20261215T133000.250Z-9f86d081\"}");
  }
}

} // namespace
} // namespace orvane
