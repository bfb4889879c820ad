/*
 * Checks how a stamped reading becomes one line of InfluxDB line protocol, and how its local
 * request time becomes the UTC timestamp that ends the line.
 */
#include "logger/outputs/influx/InfluxLines.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(InfluxLines, ARequestTimeIsMillisecondsSince1970InUtc) {
  // The offset is subtracted: 01:59:59.999-05:30 is 07:29:59.999 in UTC. An impossible date, hour
  // 24 or an offset without its colon gives no value.
  const struct {
    const char *time;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"1970-01-01T00:00:00.000Z", 0},
      {"1970-01-01T01:00:00.001+01:00", 1},
      {"2026-12-15T14:30:00.250+01:00", 1797341400250},
      {"2026-03-29T01:59:59.999-05:30", 1774769399999},
      {"2024-02-29T23:59:59.000+00:00", 1709251199000},
      {"2026-02-29T10:00:00.000+00:00", std::nullopt},
      {"2026-12-15T24:00:00.000+00:00", std::nullopt},
      {"2026-12-15 14:30:00.250+01:00", std::nullopt},
      {"2026-12-15T14:30:00.250", std::nullopt},
      {"2026-12-15T14:30:00.250+0100", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EpochMilliseconds(c.time), c.ms) << c.time;
}

TEST(InfluxLines, AReadingIsOnePointWithItsTagsValuesCountAndState) {
  TStampedReading reading;
  reading.Key = "k";
  reading.RequestTime = "2026-12-15T14:30:00.250+01:00";
  reading.Request = rkDailyTotals;
  reading.Meter = mkQuantum;
  reading.Values = {"12.5", "-0.5", "n/a"};
  std::string lines;
  // In tags, blanks, commas and equals signs get a backslash. A value that is no number becomes a
  // quoted string, and last repeats the final value.
  AppendInfluxPoint(lines, "orvane", reading, "bay-1", {{"site", "north bay, 2"}, {"row", "a=b"}, {"empty", ""}});
  EXPECT_EQ(lines, "orvane,meter=bay-1,request=daily,kind=quantum,site=north\\ bay\\,\\ 2,row=a\\=b "
                   "value_1=12.5,value_2=-0.5,value_3=\"n/a\",last=\"n/a\",count=3i,state=\"ok\" 1797341400250\n");

  reading.State = dsError;
  reading.Values.clear();
  reading.Request = rkSample;
  // The function appends, so the first point has to go before the second is compared. Without
  // values, the value and last fields are left out.
  lines.clear();
  AppendInfluxPoint(lines, "orvane", reading, "x", {{"note", "say \"hi\""}});
  EXPECT_EQ(lines, "orvane,meter=x,request=sample,kind=quantum,note=say\\ \"hi\" count=0i,state=\"error\" 1797341400250\n");
}

} // namespace
} // namespace orvane
