/*
 * Checks the record of one meter by itself, without protocol, view or port. StartRequest empties
 * the buffer, sets the state to dsOk, builds the header and returns the command to send. Append
 * then fills the buffer; IdentifyMeter compares it with the meter words, and GetReading or
 * EndReading turns it into values or a status text. GetReading leaves the record as it is, while
 * EndReading also stores dsNoData in it when the reply was empty. ExportText writes such a reading
 * out as lines.
 */
#include "meter/OrvaneData.h"

#include "CoreFakes.h"

#include <gtest/gtest.h>

#include <clocale>

namespace orvane {
namespace {

using test::FixedClock;
using test::FixedTime;

const std::string Now = test::ShownDateTime(2026, 12, 15, 14, 5, 9);

class OrvaneData : public ::testing::Test {
protected:
  void SetUp() override { std::setlocale(LC_TIME, "C"); }

  TOrvaneData Record(TMeterKind kind = mkQuantum, std::tm now = FixedTime(2026, 12, 15, 14, 5, 9)) {
    return TOrvaneData(kind, FixedClock(now));
  }
  // Takes the text in the form the buffer stores, where a line break is already ", ". Turning CR
  // and LF into that is the protocol's work and does not happen here.
  static void Fill(TOrvaneData &data, const std::string &text) {
    for (char c : text)
      data.Append(c);
  }
};

TEST_F(OrvaneData, LookUpsGiveTheTextsOfTheirKind) {
  EXPECT_EQ(TOrvaneData::CommandText(rkDailyTotals), std::string("\x32\x0A"));
  EXPECT_EQ(TOrvaneData::CommandText(rkIdentify), std::string("\x08\x0A"));
  EXPECT_EQ(TOrvaneData::RequestCaption(rkThirtyMinAvg), "30 Min Avg");
  EXPECT_EQ(TOrvaneData::RequestFileStem(rkSample), "Sample");
  EXPECT_EQ(TOrvaneData::MeterName(mkInfrared), "IR Meter");
  EXPECT_EQ(TOrvaneData::MeterTitle(mkPyranometer), "Orvane Pyranometer Meter");
  EXPECT_EQ(TOrvaneData::MeterTitle(mkUnknown), "Unknown Meter");
}

TEST_F(OrvaneData, CreateStartsEmptyWithStateOkAndRequestZero) {
  auto data = Record(mkUnknown);
  EXPECT_EQ(data.GetMeterKind(), mkUnknown);
  EXPECT_EQ(data.GetDataState(), dsOk);
  EXPECT_EQ(data.GetRequestKind(), rkSample);
  EXPECT_EQ(data.GetBufferText(), "");
  EXPECT_EQ(data.GetMeterTitle(), "Unknown Meter");
}

TEST_F(OrvaneData, StartRequestResetsBufferStateAndHeader) {
  auto data = Record(mkUnknown);
  // Buffer and state are moved off their starting values first, or the checks after StartRequest
  // would prove nothing.
  Fill(data, "abc");
  data.MarkDataError();
  EXPECT_EQ(data.StartRequest(rkThirtyMinAvg), "1\n");
  EXPECT_EQ(data.GetBufferText(), "");
  EXPECT_EQ(data.GetDataState(), dsOk);
  EXPECT_EQ(data.GetRequestKind(), rkThirtyMinAvg);
  EXPECT_EQ(data.GetHeaderLines(), (std::vector<std::string>{Now, "30 Min Avg", "Unknown Meter"}));
}

TEST_F(OrvaneData, HeaderLeavesOutTheTimeOnlyInTheFirstSecondOfADay) {
  // 0:00:01, 0:01:00 and 1:00:00 each have a single field other than zero, so seconds, minutes and
  // hours are each tried alone against midnight.
  struct {
    int h, m, s;
  } cases[] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {23, 59, 59}};
  for (const auto &c : cases) {
    auto data = Record(mkQuantum, FixedTime(2026, 12, 15, c.h, c.m, c.s));
    data.BuildHeader(rkSample);
    EXPECT_EQ(data.GetHeaderLines()[0], test::ShownDateTime(2026, 12, 15, c.h, c.m, c.s));
  }
}

TEST_F(OrvaneData, HeaderForIdentifyOrOutOfRangeKindHasEmptyCaptionLine) {
  for (int kind : {3, 4}) {
    auto data = Record(mkOxygen);
    data.BuildHeader(static_cast<TRequestKind>(kind));
    ASSERT_EQ(data.GetHeaderLines().size(), 3u);
    // An empty caption still takes up its line: the meter's name stays the third, and the export
    // has a blank second line.
    EXPECT_EQ(data.GetHeaderLines()[1], "");
    EXPECT_EQ(data.GetHeaderLines()[2], "Oxygen Meter");
    Fill(data, ", 1, ");
    EXPECT_EQ(ExportText(data.GetReading()), Now + "\r\n\r\nOxygen Meter\r\n1\r\n");
  }
}

TEST_F(OrvaneData, IdentifyMatchesWholeWordIgnoringCase) {
  struct {
    const char *buffer;
    TMeterKind kind; // mkUnknown: no match
    const char *name = "";
  } cases[] = {{"quantum", mkQuantum, "Quantum Flux Meter"},
               {"QUANTUM", mkQuantum, "Quantum Flux Meter"},
               {"Quantum", mkQuantum, "Quantum Flux Meter"},
               {"moisture", mkMoisture, "Moisture Meter"},
               {"ir", mkInfrared, "IR Meter"},
               {"IR", mkInfrared, "IR Meter"},
               {"pyro", mkPyranometer, "Pyranometer Meter"},
               {"PYRO", mkPyranometer, "Pyranometer Meter"},
               {"temp", mkTemperature, "Temperature Meter"},
               {"Temp", mkTemperature, "Temperature Meter"},
               {"uv", mkUltraviolet, "UV Meter"},
               {"o2", mkOxygen, "Oxygen Meter"},
               {"O2", mkOxygen, "Oxygen Meter"},
               {"quantum ", mkUnknown},
               {", quantum", mkUnknown},
               {"quant", mkUnknown},
               {"quantums", mkUnknown},
               {"", mkUnknown},
               {"o", mkUnknown},
               {"moisture1", mkUnknown}};
  for (const auto &c : cases) {
    auto data = Record(mkUnknown);
    data.StartRequest(rkSample);
    // The request gives the header a caption and this gives the state an error, so the checks
    // below can tell what a match replaces from what it leaves alone.
    data.MarkDataError();
    Fill(data, c.buffer);
    const bool matched = data.IdentifyMeter();
    EXPECT_EQ(matched, c.kind != mkUnknown) << c.buffer;
    EXPECT_EQ(data.GetMeterKind(), c.kind) << c.buffer;
    if (matched) {
      EXPECT_EQ(data.GetBufferText(), "");
      EXPECT_EQ(data.GetHeaderLines()[1], "");
      EXPECT_EQ(data.GetHeaderLines()[2], c.name);
      // identification leaves the request kind and the state alone
      EXPECT_EQ(data.GetRequestKind(), rkSample);
      EXPECT_EQ(data.GetDataState(), dsError);
    } else {
      // A failed attempt must keep the buffer whole: the protocol tries again as letters arrive,
      // and "quant" may still grow into "quantum".
      EXPECT_EQ(data.GetBufferText(), c.buffer);
      EXPECT_EQ(data.GetHeaderLines()[1], "Sample Data");
    }
  }
}

TEST_F(OrvaneData, ValueTextTrimsAndSplitsAtEveryComma) {
  // The first two characters and the last but one are dropped, whatever they are: "abcde" loses a,
  // b and d, which leaves "ce". Up to three characters leave no text and no values. Four leave one
  // character: ", , " gives " ", a single value that exports as a blank line. Two commas in a row
  // make an empty value, which keeps its own line in the export.
  struct {
    const char *buffer, *text;
    std::vector<std::string> values;
    const char *exportLines;
  } cases[] = {
      {", 12.3, 45.6, ", "12.3, 45.6 ", {"12.3", " 45.6 "}, "12.3\r\n45.6\r\n"},
      {", 1, 2, ", "1, 2 ", {"1", " 2 "}, "1\r\n2\r\n"},
      {"a", "", {}, ""},
      {"ab", "", {}, ""},
      {"abc", "", {}, ""},
      {"abcd", "d", {"d"}, "d\r\n"},
      {"abcde", "ce", {"ce"}, "ce\r\n"},
      {", 1,, 2, ", "1,, 2 ", {"1", "", " 2 "}, "1\r\n\r\n2\r\n"},
      {", 1, 2,,", "1, 2,", {"1", " 2", ""}, "1\r\n2\r\n\r\n"},
      {", , ", " ", {" "}, "\r\n"},
  };
  for (const auto &c : cases) {
    auto data = Record();
    data.StartRequest(rkSample);
    Fill(data, c.buffer);
    const TReading reading = data.EndReading();
    EXPECT_EQ(reading.ValueText, c.text) << c.buffer;
    EXPECT_EQ(reading.Values(), c.values) << c.buffer;
    EXPECT_EQ(ExportText(reading), Now + "\r\nSample Data\r\nQuantum Flux Meter\r\n" + c.exportLines) << c.buffer;
    EXPECT_EQ(reading.State, dsOk);
  }
}

TEST_F(OrvaneData, StatusTextsComeBackAsOneValue) {
  auto data = Record();
  data.StartRequest(rkDailyTotals);
  // Nothing has been appended, so the buffer is empty. The export takes the spaces out of a status
  // text as it does with values, hence "NoDataAvailable".
  TReading reading = data.GetReading();
  EXPECT_EQ(reading.Values(), std::vector<std::string>{"No Data Available"});
  EXPECT_EQ(reading.State, dsNoData);
  EXPECT_EQ(ExportText(reading), Now + "\r\nDaily Totals\r\nQuantum Flux Meter\r\nNoDataAvailable\r\n");

  Fill(data, ", 1, ");
  // The 1 stays in the buffer but not in the reading: in the error state the status text takes the
  // place of the values.
  data.MarkDataError();
  reading = data.GetReading();
  EXPECT_EQ(reading.Values(), std::vector<std::string>{"Data Error..."});
  EXPECT_EQ(ExportText(reading), Now + "\r\nDaily Totals\r\nQuantum Flux Meter\r\nDataError...\r\n");
}

// Looking changes nothing; an ended empty reply is no data until the next request.
TEST_F(OrvaneData, AnEmptyReplyThatEndedStaysNoData) {
  auto data = Record();
  data.StartRequest(rkSample);
  data.MarkDataError();
  // The empty buffer outweighs the error mark: the text is not "Data Error..." although the state
  // is dsError.
  EXPECT_EQ(data.GetReading().ValueText, "No Data Available");
  EXPECT_EQ(data.GetDataState(), dsError) << "a look is no end";
  EXPECT_EQ(data.EndReading().ValueText, "No Data Available");
  EXPECT_EQ(data.GetDataState(), dsNoData);
  Fill(data, ", 12, ");
  // EndReading left dsNoData in the record, so the late ", 12, " does not count; the same
  // characters after StartRequest give "12 ".
  EXPECT_EQ(data.GetReading().ValueText, "No Data Available");
  data.StartRequest(rkSample);
  Fill(data, ", 12, ");
  EXPECT_EQ(data.EndReading().ValueText, "12 ");
}

} // namespace
} // namespace orvane
