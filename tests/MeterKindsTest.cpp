/*
 * Checks two fixed text tables, one keyed by meter kind and one by request kind. Each is read both
 * ways: from kind to texts, with values that name no kind included, and from a text back to its
 * kind. The lookups back give std::nullopt when nothing matches; meter words ignore case there,
 * while request names must match exactly.
 */
#include "meter/MeterKinds.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(MeterKinds, EachKindHasItsWordNameAndTitle) {
  struct Case {
    TMeterKind kind;
    std::string_view word, name, title;
  };
  // mkUnknown has a name but no word, and its title goes without "Orvane". 8 and 200 name no kind
  // and must give three empty texts.
  const Case cases[] = {
      {mkQuantum, "quantum", "Quantum Flux Meter", "Orvane Quantum Flux Meter"},
      {mkMoisture, "moisture", "Moisture Meter", "Orvane Moisture Meter"},
      {mkInfrared, "ir", "IR Meter", "Orvane IR Meter"},
      {mkPyranometer, "Pyro", "Pyranometer Meter", "Orvane Pyranometer Meter"},
      {mkTemperature, "Temp", "Temperature Meter", "Orvane Temperature Meter"},
      {mkUltraviolet, "uv", "UV Meter", "Orvane UV Meter"},
      {mkOxygen, "o2", "Oxygen Meter", "Orvane Oxygen Meter"},
      {mkUnknown, "", "Unknown Meter", "Unknown Meter"},
      {static_cast<TMeterKind>(8), "", "", ""},
      {static_cast<TMeterKind>(200), "", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(MeterKindTexts(c.kind).Word, c.word);
    EXPECT_EQ(MeterKindTexts(c.kind).Name, c.name);
    EXPECT_EQ(MeterKindTexts(c.kind).Title, c.title);
  }
}

TEST(MeterKinds, AWordNamesItsKindWithoutRegardToCase) {
  EXPECT_EQ(MeterKindByWord("quantum"), mkQuantum);
  EXPECT_EQ(MeterKindByWord("QUANTUM"), mkQuantum);
  EXPECT_EQ(MeterKindByWord("pyro"), mkPyranometer);
  EXPECT_EQ(MeterKindByWord("TEMP"), mkTemperature);
  EXPECT_EQ(MeterKindByWord("O2"), mkOxygen);
  // mkUnknown's word is empty, yet "" must not find it. The whole word has to match: a letter
  // short, a letter more or a trailing space is no match.
  for (std::string_view other : {"", "quantu", "quantums", "ir ", "Unknown Meter"})
    EXPECT_EQ(MeterKindByWord(other), std::nullopt) << other;
}

TEST(Requests, EachRequestHasItsCommandCaptionStemAndName) {
  struct Case {
    TRequestKind kind;
    std::string_view command, caption, stem, name;
  };
  const Case cases[] = {
      {rkSample, "\x33\x0A", "Sample Data", "Sample", "sample"},
      {rkThirtyMinAvg, "\x31\x0A", "30 Min Avg", "30Min", "30min"},
      {rkDailyTotals, "\x32\x0A", "Daily Totals", "Daily", "daily"},
      {rkIdentify, "\x08\x0A", "", "", ""},
      {static_cast<TRequestKind>(4), "", "", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(RequestTexts(c.kind).Command, c.command);
    EXPECT_EQ(RequestTexts(c.kind).Caption, c.caption);
    EXPECT_EQ(RequestTexts(c.kind).FileStem, c.stem);
    EXPECT_EQ(RequestTexts(c.kind).Name, c.name);
  }
}

TEST(Requests, FoundByTheirExactNameOrCommand) {
  EXPECT_EQ(RequestByName("sample"), rkSample);
  EXPECT_EQ(RequestByName("30min"), rkThirtyMinAvg);
  EXPECT_EQ(RequestByName("daily"), rkDailyTotals);
  // rkIdentify's name is empty, and "" must not find it. "Daily" is the file stem and differs from
  // the name "daily" only in case.
  for (std::string_view other : {"", "Daily", "30 Min Avg", "identify"})
    EXPECT_EQ(RequestByName(other), std::nullopt) << "\"" << other << "\"";

  // The command is looked up without its line feed: "3" finds the request whose command is "3\n",
  // while "3\n" itself finds nothing.
  EXPECT_EQ(RequestByCommandLine("3"), rkSample);
  EXPECT_EQ(RequestByCommandLine("1"), rkThirtyMinAvg);
  EXPECT_EQ(RequestByCommandLine("2"), rkDailyTotals);
  EXPECT_EQ(RequestByCommandLine("\b"), rkIdentify);
  for (std::string_view other : {"", "4", "3\n", "33"})
    EXPECT_EQ(RequestByCommandLine(other), std::nullopt);
}

} // namespace
} // namespace orvane
