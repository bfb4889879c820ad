/*
 * Drives the protocol with a fake view and a fake port and checks what it sends, shows and lets be
 * exported. RequestReading clears the view, prepares the record and transmits the command, with
 * the identify command ahead of it while the meter's BS is outstanding. The reply goes through
 * TakeBytes into the record, and for a known meter a letter or the end byte 0x1A hands a reading
 * to the view. The TEST_P cases cut replies into blocks in three ways, since the display must not
 * depend on how the bytes arrive. Other cases make the view or the port throw and check what is
 * left behind.
 */
#include "meter/MeterProtocol.h"

#include "CoreFakes.h"

#include <gtest/gtest.h>

#include <clocale>

namespace orvane {
namespace {

using test::FixedClock;
using test::FixedTime;
using test::QueuePort;
using test::RecordingView;

// The expected displays and exports start with this line. Its time is the one the Rig's fixed
// clock is set to, so the two must be changed together.
const std::string Header = test::ShownDateTime(2026, 12, 15, 14, 5, 9) + "\r\n";

// How a reply reaches the handler: whole, one byte an event, or in pieces.
enum class Split { Whole, ByteByByte, Threes };

// The protocol is given the record, view and port beside it, so they are declared before it:
// members are built in order of declaration and destroyed in reverse.
struct Rig {
  TOrvaneData data;
  RecordingView view;
  QueuePort port;
  TMeterProtocol protocol{data, view, port};

  explicit Rig(TMeterKind kind) : data(kind, FixedClock(FixedTime(2026, 12, 15, 14, 5, 9))) {}

  // The meter's BS: no identify command before each request.
  void Acknowledge() { protocol.TakeBytes("\b"); }

  // Cuts the bytes into blocks, and substr shortens the last one: in threes, "\r\n12.3" arrives as
  // "\r\n1" and "2.3". An empty string makes no call, so the step of 0 it gives with Split::Whole
  // cannot loop forever.
  void Receive(const std::string &bytes, Split split = Split::Whole) {
    const std::size_t step = split == Split::Whole ? bytes.size() : split == Split::ByteByByte ? 1 : 3;
    for (std::size_t i = 0; i < bytes.size(); i += step)
      protocol.TakeBytes(std::string_view(bytes).substr(i, step));
  }
};

class MeterProtocol : public ::testing::TestWithParam<Split> {
protected:
  // The header's first line is date and time text, so its locale is fixed. Plain TEST cases do not
  // pass here, and those that compare that line set the locale themselves.
  void SetUp() override { std::setlocale(LC_TIME, "C"); }
};

INSTANTIATE_TEST_SUITE_P(Arrival, MeterProtocol, ::testing::Values(Split::Whole, Split::ByteByByte, Split::Threes),
                         [](const auto &info) {
                           return info.param == Split::Whole        ? "Whole"
                                  : info.param == Split::ByteByByte ? "ByteByByte"
                                                                    : "Threes";
                         });

// The record holds this reply as ", 12.3, 45.6, ", CR having become a comma and LF a space. The
// shown text loses the first two characters and the last comma, which leaves "12.3, 45.6 " with
// its trailing space.
TEST_P(MeterProtocol, SampleReplyFromQuantumMeterIsShownAndExportable) {
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.RequestReading(rkSample);
  EXPECT_EQ(rig.port.sent, "3\n");
  rig.Receive("\r\n12.3\r\n45.6\r\n\x1a", GetParam());
  EXPECT_EQ(rig.view.display, Header + "Sample Data\r\nQuantum Flux Meter\r\n12.3, 45.6 ");
  EXPECT_TRUE(rig.view.exportEnabled);
  EXPECT_EQ(rig.view.ExportedText(), Header + "Sample Data\r\nQuantum Flux Meter\r\n12.3\r\n45.6\r\n");
}

TEST_P(MeterProtocol, TheFinishedReadingCarriesWhatEveryConsumerNeeds) {
  Rig rig(mkMoisture);
  rig.Acknowledge();
  rig.protocol.RequestReading(rkThirtyMinAvg);
  rig.Receive("\r\n31.5\r\n-2\r\n\x1a", GetParam());
  ASSERT_EQ(rig.view.readings.size(), 1u);
  const TReading &reading = rig.view.readings[0];
  EXPECT_EQ(reading.HeaderLines,
            (std::vector<std::string>{test::ShownDateTime(2026, 12, 15, 14, 5, 9), "30 Min Avg", "Moisture Meter"}));
  EXPECT_EQ(reading.Request, rkThirtyMinAvg);
  EXPECT_EQ(reading.Meter, mkMoisture);
  EXPECT_EQ(reading.State, dsOk);
  EXPECT_TRUE(reading.Ended);
  EXPECT_EQ(reading.ValueText, "31.5, -2 ");
  // Values cuts at the commas and keeps the spaces; ExportText takes them out.
  EXPECT_EQ(reading.Values(), (std::vector<std::string>{"31.5", " -2 "}));
  EXPECT_EQ(ExportText(reading), Header + "30 Min Avg\r\nMoisture Meter\r\n31.5\r\n-2\r\n");

  // A letter shows the reading before the reply has ended.
  rig.protocol.RequestReading(rkSample);
  rig.Receive("\r\n4x", GetParam());
  ASSERT_EQ(rig.view.readings.size(), 2u);
  EXPECT_EQ(rig.view.readings[1].State, dsError);
  EXPECT_EQ(rig.view.readings[1].ValueText, "Data Error...");
  EXPECT_EQ(rig.view.readings[1].Values(), std::vector<std::string>{"Data Error..."});
  EXPECT_FALSE(rig.view.readings[1].Ended);
}

TEST_P(MeterProtocol, AnUnnamedMetersReplyIsShownOnlyWhereAskedFor) {
  Rig window(mkUnknown);
  window.Acknowledge();
  window.protocol.SendRequest(rkSample);
  window.Receive("\r\n12\r\n\x1a", GetParam());
  EXPECT_EQ(window.view.shows, 0) << "the window waits for the meter's name";

  // With TUnnamedReply::Show the reading does reach the view, headed "Unknown Meter". The Rig
  // builds its protocol without that argument, so this part sets up its own.
  TOrvaneData data(mkUnknown, FixedClock(FixedTime(2026, 12, 15, 14, 5, 9)));
  RecordingView view;
  QueuePort port;
  TMeterProtocol reader(data, view, port, TUnnamedReply::Show);
  reader.TakeBytes("\b");
  reader.SendRequest(rkDailyTotals);
  reader.TakeBytes("\r\n12\r\n\x1a");
  ASSERT_EQ(view.readings.size(), 1u);
  EXPECT_EQ(view.display, Header + "Daily Totals\r\nUnknown Meter\r\n12 ");
  EXPECT_EQ(view.readings[0].Meter, mkUnknown);
  EXPECT_TRUE(view.readings[0].Ended);
}

TEST(MeterProtocolPort, ClosingDropsWaitingBytesAndForgetsTheMeter) {
  std::setlocale(LC_TIME, "C");
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.SendRequest(rkSample);
  rig.view.throwOnShow = true;
  // The literal is in two parts because a hex escape takes in the hex digits that follow it:
  // "\x1a99" would be one character. The view throws at the end byte, which leaves "99" waiting in
  // the protocol.
  EXPECT_THROW(rig.protocol.TakeBytes("\x1a"
                                      "99"),
               std::runtime_error);
  rig.view.throwOnShow = false;
  rig.protocol.PortClosed();
  EXPECT_TRUE(rig.protocol.AckPending());
  EXPECT_EQ(rig.data.GetMeterKind(), mkUnknown);
  rig.protocol.TakeBytes("uv");
  EXPECT_EQ(rig.data.GetMeterKind(), mkUltraviolet) << "the waiting \"99\" did not come before the new meter's name";
}

TEST_P(MeterProtocol, ReceiveTableClassifiesEveryKindOfByte) {
  struct Case {
    std::uint8_t byte;
    const char *knownBuffer;   // buffer after the byte, known meter
    bool knownError;           // known meter: error state and reading shown at once
    const char *unknownBuffer; // buffer after the byte, unknown meter
  };
  // A space or comma sent by the meter is dropped: those in the record come from LF and CR. The
  // bytes tried from 0x3A to 0xFE spoil a known meter's reading, but for an unknown meter they are
  // collected, as they may spell its name. The end byte is not in this table because it ends a
  // reading.
  const Case cases[] = {
      {0x0A, " ", false, " "}, {0x0D, ",", false, ","},  {'-', "-", false, "-"},   {'.', ".", false, "."},
      {'0', "0", false, "0"},  {'9', "9", false, "9"},   {0x3A, "", true, ":"},    {'A', "", true, "A"},
      {'z', "", true, "z"},    {0x7F, "", true, "\x7F"}, {0x80, "", true, "\x80"}, {0xFE, "", true, "\xFE"},
      {0x00, "", false, ""},   {0x07, "", false, ""},    {0x09, "", false, ""},    {0x0B, "", false, ""},
      {0x0C, "", false, ""},   {0x0E, "", false, ""},    {0x19, "", false, ""},    {0x1B, "", false, ""},
      {' ', "", false, ""},    {',', "", false, ""},     {'/', "", false, ""},     {0xFF, "", false, ""},
      {0x08, "", false, ""},
  };
  for (const auto &c : cases) {
    // Puts ", 5" into the record first, so that a bad byte shows "Data Error..."; with an empty
    // record it would show "No Data Available".
    const std::string prefix = "\r\n5";
    Rig known(mkQuantum);
    known.Acknowledge();
    known.protocol.SendRequest(rkSample);
    known.Receive(prefix + static_cast<char>(c.byte), GetParam());
    EXPECT_EQ(known.data.GetBufferText(), std::string(", 5") + c.knownBuffer) << int(c.byte);
    EXPECT_EQ(known.data.GetDataState(), c.knownError ? dsError : dsOk) << int(c.byte);
    EXPECT_EQ(known.view.shows, c.knownError ? 1 : 0) << int(c.byte);
    if (c.knownError) {
      EXPECT_EQ(known.view.display, Header + "Sample Data\r\nQuantum Flux Meter\r\nData Error...");
    }
    EXPECT_EQ(known.protocol.AckPending(), false);

    Rig unknown(mkUnknown);
    unknown.protocol.SendIdentify();
    // Built with a length, so that the byte 0x00 is sent too and not taken for the end of the
    // text.
    unknown.Receive(std::string(1, static_cast<char>(c.byte)), GetParam());
    EXPECT_EQ(unknown.data.GetBufferText(), c.unknownBuffer) << int(c.byte);
    EXPECT_EQ(unknown.data.GetDataState(), dsOk) << int(c.byte);
    EXPECT_EQ(unknown.view.shows, 0) << int(c.byte);
    EXPECT_EQ(unknown.protocol.AckPending(), c.byte != 0x08) << int(c.byte);
  }
}

TEST_P(MeterProtocol, IdentifyReplyRetitlesAtTheLastLetterAndBsClearsAck) {
  Rig rig(mkUnknown);
  rig.protocol.SendIdentify();
  EXPECT_EQ(rig.port.sent, "\b\n");
  EXPECT_TRUE(rig.protocol.AckPending());
  EXPECT_EQ(rig.data.GetRequestKind(), rkIdentify);

  rig.Receive("quantu", GetParam());
  EXPECT_EQ(rig.view.caption, "");
  // Identification is tried as the letters come in, so "m" completes the word. The match also
  // empties the record, and BS adds nothing to it.
  rig.Receive("m\b", GetParam());
  EXPECT_EQ(rig.view.caption, "Orvane Quantum Flux Meter");
  EXPECT_EQ(rig.data.GetMeterKind(), mkQuantum);
  EXPECT_FALSE(rig.protocol.AckPending());
  EXPECT_EQ(rig.data.GetBufferText(), "");

  // A following empty frame shows an empty identify reading and enables export.
  rig.Receive("\r\n\x1a", GetParam());
  // The frame leaves ", " in the record. That is not empty, so the reading counts as intact with
  // no values and not as no data. The blank line is the caption, which is empty for identify.
  EXPECT_EQ(rig.view.display, Header + "\r\nQuantum Flux Meter\r\n");
  EXPECT_TRUE(rig.view.exportEnabled);

  rig.protocol.RequestReading(rkDailyTotals);
  EXPECT_EQ(rig.port.sent, "\b\n2\n") << "no identify once acknowledged";
}

TEST_P(MeterProtocol, IdentifyHappensAtTheDigitForOxygen) {
  Rig rig(mkUnknown);
  rig.protocol.SendIdentify();
  rig.Receive("o", GetParam());
  EXPECT_EQ(rig.data.GetMeterKind(), mkUnknown);
  // A digit has to trigger the attempt as well, or "o2" would never be recognised at its last
  // character.
  rig.Receive("2", GetParam());
  EXPECT_EQ(rig.data.GetMeterKind(), mkOxygen);
  EXPECT_EQ(rig.view.caption, "Orvane Oxygen Meter");
}

TEST_P(MeterProtocol, LineBreakBeforeTheWordPreventsIdentification) {
  Rig rig(mkUnknown);
  rig.protocol.SendIdentify();
  // CR and LF put ", " in front, and ", quantum" does not match the word.
  rig.Receive("\r\nquantum\b\x1a", GetParam());
  EXPECT_EQ(rig.data.GetMeterKind(), mkUnknown);
  EXPECT_EQ(rig.view.caption, "");
  EXPECT_EQ(rig.view.shows, 0) << "SUB only tries identification while unknown";
}

TEST_P(MeterProtocol, RequestWhileAckPendingSendsIdentifyFirst) {
  Rig rig(mkQuantum);
  rig.protocol.RequestReading(rkSample);
  EXPECT_EQ(rig.port.sent, "\b\n3\n");
  EXPECT_EQ(rig.data.GetRequestKind(), rkSample);
  EXPECT_EQ(rig.data.GetHeaderLines()[1], "Sample Data");
  // Sending the identify command does not clear the flag; the BS received next does, and the
  // request after it adds only "1\n".
  EXPECT_TRUE(rig.protocol.AckPending());
  rig.Receive("\b", GetParam());
  rig.protocol.RequestReading(rkThirtyMinAvg);
  EXPECT_EQ(rig.port.sent, "\b\n3\n1\n");
}

TEST_P(MeterProtocol, EmptyAndSpoiledReplies) {
  // The view gets a reading at each letter and again at the end byte: "quantum" makes seven, the
  // end byte the eighth. The text depends on where the first letter stands. Ahead of any line
  // break the record is still empty, so the reading ends as no data and stays so although 12
  // follows; after "\r\n" or a digit it is a data error.
  struct Case {
    const char *reply;
    const char *lastShown;
    int shows;
    bool exportEnabled;
  } cases[] = {
      {"\x1a", "No Data Available", 1, false},
      {"\r\n1E", "Data Error...", 1, false},
      {"\r\n1E2\r\n\x1a", "Data Error...", 2, false},
      {"E\r\n12\r\n\x1a", "No Data Available", 2, false},
      // an identify answer of a meter that never acknowledges spoils the reading
      {"quantum\r\n12\r\n\x1a", "No Data Available", 8, false},
      {"\r\nquantum\r\n\x1a", "Data Error...", 8, false},
  };
  for (const auto &c : cases) {
    Rig rig(mkQuantum);
    rig.protocol.RequestReading(rkSample);
    rig.Receive(c.reply, GetParam());
    EXPECT_EQ(rig.view.display, Header + "Sample Data\r\nQuantum Flux Meter\r\n" + c.lastShown) << c.reply;
    EXPECT_EQ(rig.view.shows, c.shows) << c.reply;
    EXPECT_EQ(rig.view.exportEnabled, c.exportEnabled) << c.reply;
  }
}

// A status text is no measurement: once the shown reading is spoilt, it can no
// longer be exported, though the record still holds it.
TEST_P(MeterProtocol, LetterAfterAnIntactReadingDisablesExport) {
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.RequestReading(rkSample);
  rig.Receive("\r\n7\r\n\x1a", GetParam());
  ASSERT_TRUE(rig.view.exportEnabled);
  rig.Receive("\r\n8X", GetParam());
  EXPECT_EQ(rig.view.display, Header + "Sample Data\r\nQuantum Flux Meter\r\nData Error...");
  EXPECT_FALSE(rig.view.exportEnabled);
}

// Bytes after the end byte, before a new request, belong to the reading that
// is exported; the display keeps what the end byte showed.
TEST_P(MeterProtocol, DigitsAfterTheEndByteGrowTheExportedReadingNotTheDisplay) {
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.RequestReading(rkSample);
  rig.Receive("\r\n7\r\n\x1a", GetParam());
  const std::string shown = rig.view.display;
  EXPECT_TRUE(rig.view.kept.empty());

  rig.Receive("8\r\n", GetParam());
  EXPECT_EQ(rig.view.display, shown);
  EXPECT_EQ(rig.view.shows, 1);
  EXPECT_TRUE(rig.view.exportEnabled);
  EXPECT_EQ(rig.view.ExportedText(), Header + "Sample Data\r\nQuantum Flux Meter\r\n7\r\n8\r\n");
  // "8\r\n" is a single block in threes as well, so only ByteByByte counts three.
  EXPECT_EQ(rig.view.kept.size(), GetParam() == Split::ByteByByte ? 3u : 1u) << "once a block, not once a byte";

  // A new request ends it: what its reply brings is a reading of its own.
  rig.protocol.RequestReading(rkDailyTotals);
  const auto keptBefore = rig.view.kept.size();
  rig.Receive("\r\n9\r\n", GetParam());
  EXPECT_EQ(rig.view.kept.size(), keptBefore) << "nothing shown yet, nothing to grow";
}

TEST(MeterProtocolOrder, BytesLeftByAFailedBlockComeBeforeTheNextBlocks) {
  std::setlocale(LC_TIME, "C");
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.SendRequest(rkSample);
  rig.view.throwOnShow = true;
  // The end byte of an earlier reply fails to show; "\r\n12" waits inside the protocol.
  EXPECT_THROW(rig.protocol.TakeBytes("\x1a\r\n12"), std::runtime_error);
  rig.view.throwOnShow = false;
  rig.protocol.SendRequest(rkSample);
  // The waiting "\r\n12" is taken ahead of these bytes, and SendRequest has not dropped it,
  // whereas PortClosed would. The record therefore reads ", 1234, ".
  rig.protocol.TakeBytes("34\r\n\x1a");
  EXPECT_EQ(rig.data.GetBufferText(), ", 1234, ");
  EXPECT_EQ(rig.view.readings.back().ValueText, "1234 ");
}

TEST_P(MeterProtocol, ReplyBeyondTheCapIsDroppedAndShowsDataError) {
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.RequestReading(rkDailyTotals);
  std::string flood = "\r\n";
  // Each of these bytes becomes one character in the record, so the flood passes the cap by about
  // 5000 characters.
  while (flood.size() < TOrvaneData::MaxReplySize + 5000)
    flood += "1234.5\r\n";
  if (GetParam() == Split::Whole) {
    rig.Receive(flood);
  } else { // in port-sized events; byte by byte is too slow for a MiB
    for (std::size_t i = 0; i < flood.size(); i += 8192)
      rig.Receive(flood.substr(i, 8192));
  }
  EXPECT_EQ(rig.data.GetBufferText().size(), TOrvaneData::MaxReplySize);
  EXPECT_EQ(rig.view.shows, 0) << "nothing is shown before the end byte";
  rig.Receive("\x1a", GetParam());
  EXPECT_EQ(rig.view.display, Header + "Daily Totals\r\nQuantum Flux Meter\r\nData Error...");
  EXPECT_FALSE(rig.view.exportEnabled);

  // The next request starts afresh and gives the memory back.
  rig.protocol.RequestReading(rkSample);
  // Emptying the text is not enough: a string usually keeps its capacity when cleared, here about
  // MaxReplySize.
  EXPECT_LE(rig.data.GetBufferText().capacity(), TOrvaneData::BufferReserve);
  rig.Receive("\r\n5\r\n\x1a", GetParam());
  EXPECT_TRUE(rig.view.exportEnabled);
}

TEST(MeterProtocolCap, BytesBeyondTheCapAfterAnIntactReadingDisableExport) {
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.RequestReading(rkSample);
  rig.Receive("\r\n7\r\n\x1a");
  ASSERT_TRUE(rig.view.exportEnabled);
  // The record already holds ", 7, ", five characters, so this many digits passes the cap by five.
  // No letter is among them: the overflow alone has to turn export off.
  rig.Receive(std::string(TOrvaneData::MaxReplySize, '1'));
  EXPECT_FALSE(rig.view.exportEnabled) << "the record no longer holds what was shown";
  EXPECT_EQ(rig.data.GetDataState(), dsError);
}

TEST(MeterProtocolFailures, TransmitFailureLeavesRecordPreparedAndDisplayCleared) {
  Rig rig(mkQuantum);
  rig.Acknowledge();
  // Old content is planted so that the checks can tell whether the request cleared the view before
  // it transmitted.
  rig.view.display = "old reading";
  rig.view.exportEnabled = true;
  rig.port.failTransmitNumber = 1;
  EXPECT_THROW(rig.protocol.RequestReading(rkThirtyMinAvg), std::runtime_error);
  EXPECT_EQ(rig.view.display, "");
  EXPECT_FALSE(rig.view.exportEnabled);
  EXPECT_EQ(rig.data.GetRequestKind(), rkThirtyMinAvg);
  EXPECT_EQ(rig.data.GetHeaderLines()[1], "30 Min Avg");
  EXPECT_EQ(rig.port.sent, "");
}

TEST(MeterProtocolFailures, FailedIdentifyStopsTheDataRequest) {
  Rig rig(mkQuantum);
  rig.port.failTransmitNumber = 1;
  EXPECT_THROW(rig.protocol.RequestReading(rkSample), std::runtime_error);
  EXPECT_EQ(rig.port.sent, "");
  // The record was prepared for identify when the transmit threw, and the sample request was never
  // begun.
  EXPECT_EQ(rig.data.GetRequestKind(), rkIdentify);
  EXPECT_TRUE(rig.protocol.AckPending());

  Rig second(mkQuantum);
  // Here "\b\n" gets out and the second transmit throws, so the record is already prepared for the
  // sample request.
  second.port.failTransmitNumber = 2;
  EXPECT_THROW(second.protocol.RequestReading(rkSample), std::runtime_error);
  EXPECT_EQ(second.port.sent, "\b\n");
  EXPECT_EQ(second.data.GetRequestKind(), rkSample);
}

TEST(MeterProtocolFailures, ErrorWhileHandlingBytesLeavesTheRestForTheNextBlock) {
  std::setlocale(LC_TIME, "C");
  Rig rig(mkQuantum);
  rig.Acknowledge();
  rig.protocol.SendRequest(rkSample);
  rig.view.throwOnShow = true;
  EXPECT_THROW(rig.protocol.TakeBytes("\r\n1\r\n\x1a\r\n2"), std::runtime_error);
  EXPECT_EQ(rig.data.GetBufferText(), ", 1, ") << "the bytes after the failing one wait";

  rig.view.throwOnShow = false;
  rig.protocol.TakeBytes("\r\n\x1a");
  // The waiting "\r\n2" is taken first and no request has emptied the record, which reads ", 1, ,
  // 2, ": hence the blank value between 1 and 2.
  EXPECT_EQ(rig.view.display, Header + "Sample Data\r\nQuantum Flux Meter\r\n1, , 2 ");
}

} // namespace
} // namespace orvane
