#include "logger/ReadingStore.h"
#include "platform/SafeFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::ReadAll;
using test::TempDir;

TStampedReading Sample(const std::string &key, const std::string &time, TDataState state = dsOk) {
  TStampedReading reading;
  reading.Key = key;
  reading.RequestTime = time;
  reading.Request = rkSample;
  reading.Meter = mkTemperature;
  reading.State = state;
  reading.HeaderLines = {"15/12/2026 23:59:59", "Sample Data", "Temperature Meter"};
  if (state == dsOk)
    reading.Values = {"12.5", "-0.5"};
  return reading;
}

std::string ExportOf(const TStampedReading &reading) {
  std::string text;
  for (const auto &line : reading.HeaderLines)
    text += line + "\r\n";
  if (reading.State != dsOk)
    return text + (reading.State == dsError ? "DataError...\r\n" : "NoDataAvailable\r\n");
  for (const auto &value : reading.Values)
    text += value + "\r\n";
  return text;
}

TEST(ReadingStore, KeepsTheExportTextOfEachReadingInADayFileAndReadsThemBackInOrder) {
  TempDir dir;
  TReadingStore store(dir.path.string());
  const TStampedReading readings[] = {
      Sample("k1", "2026-12-15T23:59:59.500+01:00"),
      Sample("k2", "2026-12-15T23:59:59.900+01:00", dsError),
      Sample("k3", "2026-12-16T00:00:09.000+01:00", dsNoData),
  };
  for (const auto &reading : readings)
    store.Append("soil", reading, ExportOf(reading));

  EXPECT_EQ(ReadAll(dir.path / "soil" / "2026-12-15.csv"),
            "#reading k1 sample temp 2026-12-15T23:59:59.500+01:00 ok\r\n"
            "15/12/2026 23:59:59\r\nSample Data\r\nTemperature Meter\r\n12.5\r\n-0.5\r\n"
            "#reading k2 sample temp 2026-12-15T23:59:59.900+01:00 error\r\n"
            "15/12/2026 23:59:59\r\nSample Data\r\nTemperature Meter\r\nDataError...\r\n");
  EXPECT_EQ(ReadAll(dir.path / "soil" / "2026-12-16.csv"),
            "#reading k3 sample temp 2026-12-16T00:00:09.000+01:00 no data\r\n"
            "15/12/2026 23:59:59\r\nSample Data\r\nTemperature Meter\r\nNoDataAvailable\r\n");

  // Read back from the start, across the day's end, and then nothing more.
  TStorePosition at = store.Mark("soil", "mqtt");
  EXPECT_EQ(at, TStorePosition{});
  std::vector<std::string> keys;
  while (auto next = store.Next("soil", at)) {
    keys.push_back(next->Reading.Key);
    EXPECT_EQ(next->Reading.HeaderLines, readings[keys.size() - 1].HeaderLines);
    EXPECT_EQ(next->Reading.Values, readings[keys.size() - 1].Values);
    EXPECT_EQ(next->Reading.State, readings[keys.size() - 1].State);
    EXPECT_EQ(next->Reading.Meter, mkTemperature);
    EXPECT_EQ(next->Reading.RequestTime, readings[keys.size() - 1].RequestTime);
    at = next->End;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"k1", "k2", "k3"}));
  EXPECT_EQ(at, (TStorePosition{"2026-12-16", 133}));

  EXPECT_EQ(store.End("soil"), at);

  // A mark survives a restart, each output's its own, and only what follows it comes again.
  store.SetMark("soil", "mqtt", {"2026-12-15", 123});
  const TReadingStore reopened(dir.path.string());
  EXPECT_EQ(reopened.Mark("soil", "mqtt"), (TStorePosition{"2026-12-15", 123}));
  EXPECT_EQ(reopened.Mark("soil", "other"), TStorePosition{});
  const auto after = reopened.Next("soil", reopened.Mark("soil", "mqtt"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Reading.Key, "k2");

  // The newest of each request, whatever the day.
  const auto latest = reopened.Latest("soil", {rkSample});
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].Key, "k3");
}

// The first version kept the MQTT output's mark as "published": it becomes
// that output's, so nothing is sent again and nothing skipped.
// The keys a walk from the position yields, and where it ends.
std::vector<std::string> Walk(const TReadingStore &store, TStorePosition &at) {
  std::vector<std::string> keys;
  while (auto next = store.Next("par", at)) {
    keys.push_back(next->Reading.Key);
    at = next->End;
  }
  return keys;
}

// The clock went back across midnight: readings stored in an older day's file
// after the walk went past it are still walked, once each, in the order they
// were stored; a mark keeps how far; an old mark and a store without late
// readings carry on as they were.
TEST(ReadingStore, ReadingsStoredInAnOlderDaysFileAreWalkedOnce) {
  TempDir dir;
  TReadingStore store(dir.path.string());
  const auto put = [&](const std::string &key, const std::string &day) {
    const auto reading = Sample(key, day + "T23:59:50.000+01:00");
    store.Append("par", reading, ExportOf(reading));
  };
  put("a1", "2026-12-15");
  put("b1", "2026-12-16");
  TStorePosition at;
  EXPECT_EQ(Walk(store, at), (std::vector<std::string>{"a1", "b1"}));
  store.SetMark("par", "mqtt", at);
  EXPECT_EQ(ReadAll(dir.path / "par" / "mqtt.mark"), "2026-12-16 " + std::to_string(at.Offset) + "\n")
      << "no late reading, no third word";

  // A board started with the clock a day behind, then set right.
  put("a2", "2026-12-15");
  put("a3", "2026-12-15");
  put("c1", "2026-12-17");
  EXPECT_EQ(ReadAll(dir.path / "par" / "late"), "2026-12-15 123 a2 2026-12-16 123\n2026-12-15 246 a3 2026-12-16 123\n");
  TStorePosition from = store.Mark("par", "mqtt");
  EXPECT_EQ(Walk(store, from), (std::vector<std::string>{"a2", "a3", "c1"}));
  EXPECT_EQ(from, store.End("par"));
  EXPECT_EQ(Walk(store, from), std::vector<std::string>{});

  // A mark in the middle of them, saved and read again.
  from = store.Mark("par", "mqtt");
  const auto first = store.Next("par", from);
  ASSERT_TRUE(first);
  store.SetMark("par", "mqtt", first->End);
  TStorePosition again = store.Mark("par", "mqtt");
  EXPECT_EQ(again, first->End);
  EXPECT_EQ(Walk(store, again), (std::vector<std::string>{"a3", "c1"}));

  // A walk from the start takes them in the order they were stored, not twice.
  TStorePosition start;
  EXPECT_EQ(Walk(store, start), (std::vector<std::string>{"a1", "b1", "a2", "a3", "c1"}));

  // A line whose reading never came (the store failed, or the logger died,
  // in between) is passed over.
  AppendDurably((dir.path / "par" / "late").string(), "2026-12-16 999 gone 2026-12-17 123\n");
  put("b2", "2026-12-16");
  TStorePosition end = first->End;
  EXPECT_EQ(Walk(store, end), (std::vector<std::string>{"a3", "c1", "b2"}));
}

// The newest of each request asked for, read back from the newest day: a
// day older than the one that holds the last request asked for is not read.
TEST(ReadingStore, TheNewestOfEachRequestIsFoundFromTheNewestDayBack) {
  TempDir dir;
  TReadingStore store(dir.path.string());
  const auto put = [&](const std::string &key, const std::string &time, TRequestKind request) {
    auto reading = Sample(key, time);
    reading.Request = request;
    store.Append("par", reading, ExportOf(reading));
  };
  put("old-daily", "2026-12-13T00:05:00.000+01:00", rkDailyTotals);
  put("daily", "2026-12-14T00:05:00.000+01:00", rkDailyTotals);
  put("half", "2026-12-15T10:30:00.000+01:00", rkThirtyMinAvg);
  put("s1", "2026-12-16T10:00:00.000+01:00", rkSample);
  put("s2", "2026-12-16T10:00:10.000+01:00", rkSample);
  const auto keys = [&](std::vector<TRequestKind> wanted) {
    std::string text;
    for (const auto &reading : store.Latest("par", wanted))
      text += reading.Key + " ";
    return text;
  };
  EXPECT_EQ(keys({rkSample}), "s2 ");
  EXPECT_EQ(keys({rkSample, rkThirtyMinAvg}), "half s2 ");
  EXPECT_EQ(keys({rkSample, rkThirtyMinAvg, rkDailyTotals}), "daily half s2 ");
  // 13 December is older than the day that holds the newest daily totals:
  // a reading there that would stand out if it were read.
  test::WriteAll(dir.path / "par" / "2026-12-13.csv", "#reading odd sample temp 2026-12-13T00:05:00.000+01:00 ok\r\n"
                                                        "x\r\ny\r\nz\r\n");
  EXPECT_EQ(keys({rkSample, rkThirtyMinAvg, rkDailyTotals}), "daily half s2 ");
  const auto oneDay = store.Latest("par", {rkThirtyMinAvg}, 1);
  ASSERT_EQ(oneDay.size(), 1u) << "at most so many days back: what that day holds";
  EXPECT_EQ(oneDay[0].Key, "s2");
}

TEST(ReadingStore, TheFirstVersionsMarkBecomesTheOutputsOnce) {
  TempDir dir;
  test::WriteAll(dir.path / "par" / "published", "2026-12-15 4096\n");
  TReadingStore store(dir.path.string());
  store.AdoptMark("par", "published", "mqtt");
  EXPECT_EQ(store.Mark("par", "mqtt"), (TStorePosition{"2026-12-15", 4096}));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "par" / "published"));
  // Once adopted, a later first-version file does not undo what the output did since.
  store.SetMark("par", "mqtt", {"2026-12-16", 10});
  test::WriteAll(dir.path / "par" / "published", "2026-12-15 4096\n");
  store.AdoptMark("par", "published", "mqtt");
  EXPECT_EQ(store.Mark("par", "mqtt"), (TStorePosition{"2026-12-16", 10}));
}

TEST(ReadingStore, AReadingStillBeingWrittenWaitsAndDamageIsPassedOver) {
  TempDir dir;
  TReadingStore store(dir.path.string());
  const auto file = dir.path / "m" / "2026-01-02.csv";
  test::WriteAll(file, "stray line\r\n"
                       "#reading k1 sample quantum 2026-01-02T10:00:00.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n7\r\n"
                       "#reading broken\r\nh1\r\n"
                       "#reading k2 daily quantum 2026-01-02T10:00:01.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n8");
  const auto first = store.Next("m", {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Reading.Key, "k1");
  EXPECT_EQ(first->Reading.Values, (std::vector<std::string>{"7"}));
  // The damaged reading is skipped; the last one lacks its final line end.
  EXPECT_FALSE(store.Next("m", first->End));
  std::ofstream(file, std::ios::app | std::ios::binary) << "\r\n";
  const auto second = store.Next("m", first->End);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Reading.Key, "k2");
  EXPECT_EQ(second->Reading.Request, rkDailyTotals);
  EXPECT_EQ(second->Reading.Values, (std::vector<std::string>{"8"}));
}

TEST(ReadingStore, ADayIsReadInOnePassAsReadingsAndAsItsExportText) {
  TempDir dir;
  TReadingStore store(dir.path.string());
  const auto file = dir.path / "m" / "2026-01-02.csv";
  test::WriteAll(file, "stray line\r\n"
                       "#reading k1 sample quantum 2026-01-02T10:00:00.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n7\r\n"
                       "#reading broken\r\nh1\r\n"
                       "#reading k2 daily quantum 2026-01-02T10:00:01.000+00:00 error\r\nh1\r\nh2\r\nh3\r\nDataError...\r\n"
                       "#reading k3 sample quantum 2026-01-02T10:00:02.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n8");
  const auto readings = store.ReadDay("m", "2026-01-02");
  ASSERT_EQ(readings.size(), 2u) << "the damaged one is passed over, the one still being written waits";
  EXPECT_EQ(readings[0].Key, "k1");
  EXPECT_EQ(readings[0].Values, (std::vector<std::string>{"7"}));
  EXPECT_EQ(readings[1].Key, "k2");
  EXPECT_EQ(readings[1].State, dsError);
  EXPECT_EQ(store.DayExportText("m", "2026-01-02"), "h1\r\nh2\r\nh3\r\n7\r\nh1\r\nh2\r\nh3\r\nDataError...\r\n");
  EXPECT_TRUE(store.ReadDay("m", "2026-01-03").empty());
  EXPECT_EQ(store.DayExportText("nobody", "2026-01-02"), "");
}

TEST(ReadingStore, TheWalkAndTheOnePassReadingTakeTheSameReadingsAtEveryEdge) {
  // A marker inside a line is no reading; nor is what precedes the first
  // marker; a reading whose last line has no end yet waits.
  const struct {
    const char *text;
    std::vector<std::string> keys;
  } cases[] = {
      {"x#reading k0 sample quantum 2026-01-02T09:00:00.000+00:00 ok\r\nh1\r\n"
       "#reading k1 sample quantum 2026-01-02T10:00:00.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n7\r\n",
       {"k1"}},
      {"#reading k1 sample quantum 2026-01-02T10:00:00.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n7 #reading k9\r\n",
       {"k1"}},
      {"#reading k1 sample quantum 2026-01-02T10:00:00.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n7", {}},
      // Until its line ends, "#read" may be the next reading's marker or more of this one.
      {"#reading k1 sample quantum 2026-01-02T10:00:00.000+00:00 ok\r\nh1\r\nh2\r\nh3\r\n7\r\n#read", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    TempDir dir;
    TReadingStore store(dir.path.string());
    test::WriteAll(dir.path / "m" / "2026-01-02.csv", c.text);
    std::vector<std::string> walked, read;
    for (auto next = store.Next("m", {}); next; next = store.Next("m", next->End))
      walked.push_back(next->Reading.Key);
    for (const auto &reading : store.ReadDay("m", "2026-01-02"))
      read.push_back(reading.Key);
    EXPECT_EQ(walked, c.keys) << c.text;
    EXPECT_EQ(read, c.keys) << c.text;
  }
}

#ifndef _WIN32
TEST(ReadingStore, AFailedAppendLeavesTheDayFileAsItWas) {
  TempDir dir;
  TReadingStore store(dir.path.string());
  const TStampedReading first = Sample("k1", "2026-12-15T10:00:00.000+00:00");
  store.Append("m", first, ExportOf(first));
  const std::string before = ReadAll(dir.path / "m" / "2026-12-15.csv");
  TStampedReading big = Sample("k2", "2026-12-15T10:00:01.000+00:00");
  big.Values.assign(20000, "1234.5");
  {
    test::FileSizeLimit limit(before.size() + 4096); // a disk that fills up halfway through
    EXPECT_THROW(store.Append("m", big, ExportOf(big)), std::runtime_error);
  }
  EXPECT_EQ(ReadAll(dir.path / "m" / "2026-12-15.csv"), before);
}

// A full disk, as /dev/full is one for whoever writes to it.
TEST(ReadingStore, SaysOnceThatItIsFullAndOnceThatItStoresAgainWithTheReadingsLost) {
  TempDir dir;
  std::vector<std::string> log;
  TReadingStore store(dir.path.string(), [&](const std::string &line) { log.push_back(line); });
  const TStampedReading reading = Sample("k1", "2026-12-15T10:00:00.000+00:00");
  std::filesystem::create_directories(dir.path / "m");
  std::filesystem::create_symlink("/dev/full", dir.path / "m" / "2026-12-15.csv");
  for (int i = 0; i < 3; ++i)
    EXPECT_THROW(store.Append("m", reading, ExportOf(reading)), TFileError);
  EXPECT_EQ(log, (std::vector<std::string>{"the store cannot take readings: no space left on the device, in " +
                                           dir.path.string() +
                                           "; readings taken meanwhile are neither stored nor published"}));

  std::filesystem::remove(dir.path / "m" / "2026-12-15.csv");
  store.Append("m", reading, ExportOf(reading));
  store.Append("m", reading, ExportOf(reading));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "storing again in " + dir.path.string() + ": 3 readings could not be stored meanwhile");
}
#endif

} // namespace
} // namespace orvane
