#include "meter/ReadingJson.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orvane {
namespace {

TReading Daily(TDataState state, std::string valueText) {
  TReading reading;
  reading.HeaderLines = {"15/12/2026 14:30:00", "Daily Totals", "Quantum Flux Meter"};
  reading.Request = rkDailyTotals;
  reading.Meter = mkQuantum;
  reading.State = state;
  reading.ValueText = std::move(valueText);
  reading.Ended = true;
  return reading;
}

TEST(ReadingJson, CarriesTheMetersDigitsAsNumbersAndKeepsOtherValuesAsText) {
  const TStampedReading stamped =
      Stamp(Daily(dsOk, "15289.8, -0.5, 12, .5, 007, 1., , 3 "), "k1", "2026-12-15T14:30:00.000+01:00");
  EXPECT_EQ(ReadingJson(stamped, "greenhouse", {{"site", "bay \"2\""}, {"crop", "basil"}}),
            R"({"key":"k1","meter":"greenhouse","kind":"quantum","title":"Orvane Quantum Flux Meter",)"
            R"("request":"daily","time":"2026-12-15T14:30:00.000+01:00","state":"ok",)"
            R"("values":[15289.8,-0.5,12,".5","007","1.","",3],"labels":{"site":"bay \"2\"","crop":"basil"}})");
}

TEST(ReadingJson, AReadingThatIsNotIntactCarriesItsStateAndNoValues) {
  const struct {
    TDataState state;
    TMeterKind meter;
    TRequestKind request;
    const char *expected;
  } cases[] = {
      {dsError, mkPyranometer, rkSample,
       R"({"key":"k","kind":"pyro","title":"Orvane Pyranometer Meter","request":"sample","time":"t","state":"error","values":[]})"},
      {dsNoData, mkOxygen, rkThirtyMinAvg,
       R"({"key":"k","kind":"o2","title":"Orvane Oxygen Meter","request":"30min","time":"t","state":"no data","values":[]})"},
      {dsOk, mkUnknown, rkIdentify,
       R"({"key":"k","kind":"unknown","title":"Unknown Meter","request":"identify","time":"t","state":"ok","values":[]})"},
  };
  for (const auto &c : cases) {
    TReading reading = Daily(c.state, c.state == dsError ? "Data Error..." : c.state == dsNoData ? "No Data Available" : "");
    reading.Meter = c.meter;
    reading.Request = c.request;
    EXPECT_EQ(ReadingJson(Stamp(reading, "k", "t")), c.expected);
  }
}

TEST(ReadingJson, EscapesWhatJsonCannotCarryAsIs) {
  EXPECT_EQ(JsonString(std::string("a\\b\"c\r\n\x01\x7f\xc3\xa9", 11)), "\"a\\\\b\\\"c\\u000d\\u000a\\u0001\x7f\xc3\xa9\"");
}

TEST(ReadingJson, TimesCarryTheirOffsetAndKeysTheUtcMillisecond) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 15;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  EXPECT_EQ(IsoTime({local, 3600}, 250), "2026-12-15T09:05:07.250+01:00");
  EXPECT_EQ(IsoTime({local, -12600}, 0), "2026-12-15T09:05:07.000-03:30");
  EXPECT_EQ(IsoTime({local, 0}, 999), "2026-12-15T09:05:07.999+00:00");

  using namespace std::chrono;
  const struct {
    sys_time<milliseconds> moment;
    const char *prefix;
  } keys[] = {
      {sys_days{2026y / December / 15} + 13h + 30min + 250ms, "20261215T133000.250Z-"},
      {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "20240229T235959.999Z-"},
      {sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms, "19691231T235959.500Z-"},
      // After January 2038, where a 32-bit time_t ends.
      {sys_days{2040y / December / 15} + 12h + 250ms, "20401215T120000.250Z-"},
  };
  std::set<std::string> seen;
  for (const auto &k : keys) {
    for (int i = 0; i < 3; ++i) {
      const std::string key = NewReadingKey(k.moment);
      EXPECT_TRUE(key.starts_with(k.prefix)) << key;
      EXPECT_TRUE(std::regex_match(key, std::regex(R"(\d{8}T\d{6}\.\d{3}Z-[0-9a-f]{8})"))) << key;
      EXPECT_TRUE(seen.insert(key).second) << "a key came twice: " << key;
      // And back: the moment a key stands for.
      EXPECT_EQ(KeySeconds(key), duration<double>(k.moment.time_since_epoch()).count()) << key;
    }
  }
  EXPECT_EQ(KeySeconds("20261215T133000.250Z-9f86d081"), 1797341400.25);
  for (const char *bad : {"", "2026121T133000.250Z-", "20261215X133000.250Z-", "2026121aT133000.250Z-"})
    EXPECT_FALSE(KeySeconds(bad)) << bad;
}

} // namespace
} // namespace orvane
