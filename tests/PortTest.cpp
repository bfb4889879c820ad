#include "port/ComPort.h"
#include "settings/WorkDir.h"

#include "CoreFakes.h"
#include "TempDir.h"
#include "VirtualMeter.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

namespace orvane {
namespace {

using test::FixedClock;
using test::FixedTime;
using test::RecordingView;

constexpr int ComNumber = 3;

std::string Joined(const std::vector<std::string> &values, const std::string &separator) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i ? separator : "") + values[i];
  return text;
}

// The protocol driven through a real serial port against a virtual meter.
struct PortRig {
  TVirtualMeter meter;
  TComPort port;
  TOrvaneData data{mkUnknown, FixedClock(FixedTime(2026, 12, 15, 9, 30, 0))};
  RecordingView view;
  TMeterProtocol protocol{data, view, port};
  std::vector<int> counts;
  int opens = 0, closes = 0;
  std::vector<std::string> errors;

  explicit PortRig(TMeterKind kind, TMeterFaults faults = {})
      : meter(kind, faults), port(TPortMap({{ComNumber, meter.DevicePath().toStdString()}}, {})) {
    std::setlocale(LC_TIME, "C");
    port.SetComNumber(ComNumber);
    port.OnPortOpen = [this] {
      ++opens;
      protocol.SendIdentify();
    };
    port.OnPortClose = [this] { ++closes; };
    port.OnTriggerAvail = [this](std::string_view bytes) {
      counts.push_back(static_cast<int>(bytes.size()));
      protocol.TakeBytes(bytes);
    };
    port.OnError = [this](const std::string &message) { errors.push_back(message); };
  }

  bool OpenAndIdentify() {
    port.Open();
    return QTest::qWaitFor([&] { return !protocol.AckPending() && data.GetMeterKind() != mkUnknown; }, 5000);
  }
  bool Request(TRequestKind kind) {
    const int before = view.shows;
    protocol.RequestReading(kind);
    return QTest::qWaitFor([&] { return view.shows > before; }, 10000);
  }
};

// The display for the virtual meter's values, with the header's caption and meter name.
std::string ExpectedDisplay(const std::string &caption, const std::string &meterName, TMeterKind kind,
                            TRequestKind request) {
  return "12/15/26 09:30:00\r\n" + caption + "\r\n" + meterName + "\r\n" +
         Joined(TVirtualMeter::Values(kind, request), ", ") + " ";
}

TEST(ComPortWithMeter, IdentifiesEveryKindAndShowsEachReading) {
  struct Case {
    TMeterKind kind;
    std::string title, name;
  };
  const Case cases[] = {
      {mkQuantum, "Orvane Quantum Flux Meter", "Quantum Flux Meter"},
      {mkMoisture, "Orvane Moisture Meter", "Moisture Meter"},
      {mkInfrared, "Orvane IR Meter", "IR Meter"},
      {mkPyranometer, "Orvane Pyranometer Meter", "Pyranometer Meter"},
      {mkTemperature, "Orvane Temperature Meter", "Temperature Meter"},
      {mkUltraviolet, "Orvane UV Meter", "UV Meter"},
      {mkOxygen, "Orvane Oxygen Meter", "Oxygen Meter"},
  };
  const std::pair<TRequestKind, std::string> requests[] = {
      {rkSample, "Sample Data"}, {rkThirtyMinAvg, "30 Min Avg"}, {rkDailyTotals, "Daily Totals"}};
  for (const auto &c : cases) {
    PortRig rig(c.kind);
    ASSERT_TRUE(rig.OpenAndIdentify()) << c.name;
    EXPECT_EQ(rig.opens, 1);
    EXPECT_EQ(rig.view.caption, c.title);
    for (const auto &[request, caption] : requests) {
      ASSERT_TRUE(rig.Request(request)) << c.name << " " << caption;
      EXPECT_EQ(rig.view.display, ExpectedDisplay(caption, c.name, c.kind, request));
      EXPECT_TRUE(rig.view.exportEnabled);
    }
    EXPECT_EQ(rig.meter.Received(), QByteArray("\b\n3\n1\n2\n"));
    EXPECT_TRUE(rig.errors.empty());
  }
}

TEST(ComPortWithMeter, QuantumSampleReplyShowsHeaderAndValues) {
  PortRig rig(mkQuantum);
  ASSERT_TRUE(rig.OpenAndIdentify());
  EXPECT_EQ(rig.view.caption, "Orvane Quantum Flux Meter");
  ASSERT_TRUE(rig.Request(rkSample));
  const auto values = TVirtualMeter::Values(mkQuantum, rkSample);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(rig.view.display, "12/15/26 09:30:00\r\nSample Data\r\nQuantum Flux Meter\r\n" + values[0] + ", " +
                                  values[1] + ", " + values[2] + " ");
  EXPECT_EQ(ExportText(rig.view.readings.back()), "12/15/26 09:30:00\r\nSample Data\r\nQuantum Flux Meter\r\n" +
                                                      values[0] + "\r\n" + values[1] + "\r\n" + values[2] + "\r\n");
}

TEST(ComPortWithMeter, PacedReplyArrivesOverManyEvents) {
  TMeterFaults faults;
  faults.Paced = true;
  PortRig rig(mkTemperature, faults);
  ASSERT_TRUE(rig.OpenAndIdentify());
  rig.counts.clear();
  ASSERT_TRUE(rig.Request(rkSample));
  EXPECT_GT(rig.counts.size(), 2u) << "a paced reply comes in pieces";
  EXPECT_EQ(rig.view.display, ExpectedDisplay("Sample Data", "Temperature Meter", mkTemperature, rkSample));
}

TEST(ComPortWithMeter, FaultyMetersSpoilOrLoseTheReading) {
  struct Case {
    const char *name;
    TMeterFaults faults;
    const char *shown; // nullptr: never shown
  };
  TMeterFaults letter, stray, noEnd;
  letter.LetterInReply = true;
  stray.StrayBytes = true;
  noEnd.NoEnd = true;
  for (const auto &c :
       {Case{"letter", letter, "Data Error..."}, Case{"stray", stray, ""}, Case{"no end", noEnd, nullptr}}) {
    PortRig rig(mkUltraviolet, c.faults);
    ASSERT_TRUE(rig.OpenAndIdentify()) << c.name;
    if (!c.shown) {
      // Without its end byte the reply is collected but never shown.
      rig.protocol.RequestReading(rkDailyTotals);
      const std::string whole = ", " + Joined(TVirtualMeter::Values(mkUltraviolet, rkDailyTotals), ", ") + ", ";
      EXPECT_TRUE(QTest::qWaitFor([&] { return rig.data.GetBufferText() == whole; }, 5000)) << c.name;
      QTest::qWait(50);
      EXPECT_EQ(rig.view.shows, 0) << c.name;
      continue;
    }
    ASSERT_TRUE(rig.Request(rkDailyTotals)) << c.name;
    if (*c.shown) {
      EXPECT_EQ(rig.view.display.substr(rig.view.display.rfind('\n') + 1), c.shown) << c.name;
      EXPECT_FALSE(rig.view.exportEnabled) << c.name;
    } else {
      // Noise outside the vocabulary is ignored.
      EXPECT_EQ(rig.view.display, ExpectedDisplay("Daily Totals", "UV Meter", mkUltraviolet, rkDailyTotals)) << c.name;
    }
  }
}

TEST(ComPortWithMeter, MeterThatNeverAcknowledgesGetsIdentifyBeforeEveryRequest) {
  TMeterFaults faults;
  faults.NeverAck = true;
  PortRig rig(mkOxygen, faults);
  rig.port.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.data.GetMeterKind() == mkOxygen; }, 5000));
  rig.protocol.RequestReading(rkSample);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.meter.Received().endsWith("\b\n3\n"); }, 5000));
  EXPECT_EQ(rig.meter.Received(), QByteArray("\b\n\b\n3\n"));
}

TEST(ComPortWithMeter, HangUpMidReplyClosesThePortAndReportsOnce) {
  TMeterFaults faults;
  faults.HangUpMidReply = true;
  PortRig rig(mkQuantum, faults);
  ASSERT_TRUE(rig.OpenAndIdentify());
  rig.protocol.RequestReading(rkThirtyMinAvg);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.closes == 1; }, 5000));
  EXPECT_FALSE(rig.port.IsOpen());
  QTest::qWait(200); // a busy error loop would report again
  ASSERT_EQ(rig.errors.size(), 1u);
  EXPECT_NE(rig.errors[0].find("COM3"), std::string::npos) << rig.errors[0];
  EXPECT_NE(rig.errors[0].find("disconnected"), std::string::npos) << rig.errors[0];
  EXPECT_EQ(rig.closes, 1);
}

TEST(ComPortOpening, PortOpenIsTheLastStepAndItsFailureLeavesThePortClosed) {
  TVirtualMeter meter(mkQuantum);
  TComPort port(TPortMap({{1, meter.DevicePath().toStdString()}}, {}));
  port.SetComNumber(1);
  bool openDuringEvent = false;
  int closes = 0;
  port.OnPortOpen = [&] {
    openDuringEvent = port.IsOpen();
    throw std::runtime_error("Output buffer too small for block");
  };
  port.OnPortClose = [&] { ++closes; };
  EXPECT_THROW(port.Open(), std::runtime_error);
  EXPECT_TRUE(openDuringEvent);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(closes, 0);

  port.OnPortOpen = nullptr;
  port.Open();
  EXPECT_TRUE(port.IsOpen());
  port.Close();
  EXPECT_EQ(closes, 1);
}

TEST(ComPortOpening, ErrorsCarryTheComponentTexts) {
  TVirtualMeter meter(mkQuantum);
  TPortMap map({{1, meter.DevicePath().toStdString()}, {2, "/dev/orvane-no-such-device"}}, {});
  struct Case {
    int number;
    const char *message;
  } cases[] = {{2, "ie_BadId - Specified comport doesn't exist"}, {7, "ie_BadId - Specified comport doesn't exist"}};
  for (const auto &c : cases) {
    TComPort port(map);
    port.SetComNumber(c.number);
    try {
      port.Open();
      ADD_FAILURE() << "opened " << c.number;
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(port.IsOpen());
  }

  TComPort first(map), second(map);
  first.SetComNumber(1);
  second.SetComNumber(1);
  first.Open();
  try {
    second.Open();
    ADD_FAILURE() << "a second opener got the port";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(std::string(e.what()), "ie_Open - device already open");
  }
  EXPECT_TRUE(first.IsOpen());
}

TEST(ComPortOpening, NumberZeroAsksForAPortForThisOpeningOnly) {
  TVirtualMeter meter(mkQuantum);
  TComPort port(TPortMap({{4, meter.DevicePath().toStdString()}}, {}));
  EXPECT_THROW(port.Open(), std::runtime_error) << "no chooser, no port";
  port.OnChoosePort = [] { return std::optional<int>(4); };
  port.Open();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.ComNumber(), 0);
}

TEST(ComPortOpening, AvailabilityTest) {
  TVirtualMeter meter(mkQuantum);
  test::TempDir dir;
  test::WriteAll(dir.path / "plain", "x");
  TPortMap map({{1, meter.DevicePath().toStdString()}, {2, "/dev/orvane-no-such-device"}, {3, dir / "plain"}}, {});
  EXPECT_TRUE(IsPortAvailable(map, 1));
  EXPECT_FALSE(IsPortAvailable(map, 2));
  EXPECT_FALSE(IsPortAvailable(map, 3)) << "a plain file is no port";
  EXPECT_FALSE(IsPortAvailable(map, 4));
  EXPECT_FALSE(IsPortAvailable(map, 0));
  TComPort holder(map);
  holder.SetComNumber(1);
  holder.Open();
  EXPECT_TRUE(IsPortAvailable(map, 1)) << "a port in use is still present";
}

TEST(ComPortTransfer, TransmitQueueHolds4096Bytes) {
  PortRig rig(mkQuantum);
  rig.port.OnPortOpen = nullptr;
  rig.port.Open();
  EXPECT_THROW(rig.port.Transmit(std::string(4097, 'a')), std::runtime_error);
  rig.port.Transmit(std::string(4000, 'a'));
  rig.port.Transmit(std::string(96, 'b'));
  try {
    rig.port.Transmit("c");
    ADD_FAILURE() << "queued beyond the limit";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(std::string(e.what()), "Output buffer too small for block");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.meter.Received().size() == 4096; }, 5000));
  rig.port.Transmit("d");
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.meter.Received().size() == 4097; }, 5000));
  EXPECT_EQ(rig.meter.Received().count('c'), 0) << "the refused block was not queued";
}

TEST(ComPortTransfer, ReceivedBytesComeInOrderInBlocksOfAtMost8KiB) {
  TMeterFaults flood;
  flood.FloodBytes = 30000;
  PortRig rig(mkMoisture, flood);
  rig.port.OnPortOpen = nullptr;
  std::string received;
  rig.port.OnTriggerAvail = [&](std::string_view bytes) {
    rig.counts.push_back(static_cast<int>(bytes.size()));
    received.append(bytes);
  };
  rig.port.Open();
  rig.port.Transmit("2\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.ends_with('\x1a'); }, 5000));
  std::string expected = "\r\n";
  while (expected.size() < 30000)
    expected += "1234.5\r\n";
  EXPECT_EQ(received, expected + '\x1a');
  EXPECT_LE(*std::max_element(rig.counts.begin(), rig.counts.end()), 8192);
  const auto events = rig.counts.size();
  QTest::qWait(100);
  EXPECT_EQ(rig.counts.size(), events) << "no event without new bytes";
}

TEST(ComPortTransfer, ANestedEventLoopInTheHandlerHoldsBackLaterBytes) {
  PortRig rig(mkQuantum);
  rig.port.OnPortOpen = nullptr;
  std::string received;
  bool nested = false, overlapped = false;
  rig.port.OnTriggerAvail = [&](std::string_view bytes) {
    overlapped = overlapped || nested;
    received.append(bytes);
    if (received.size() == bytes.size()) { // the first block: wait as a message box would
      nested = true;
      rig.port.Transmit("3\n");
      QTest::qWait(300);
      nested = false;
    }
  };
  rig.port.Open();
  rig.port.Transmit("\b\n");
  const std::string expected = "quantum\b" + TVirtualMeter::Reply(mkQuantum, rkSample).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= expected.size(); }, 5000));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(received, expected);
}

TEST(ComPortTransfer, CloseRaisesCloseBeforeReturningAndRefusesToSendAfter) {
  PortRig rig(mkQuantum);
  rig.port.OnPortOpen = nullptr;
  rig.port.OnTriggerAvail = [&](std::string_view bytes) { rig.counts.push_back(static_cast<int>(bytes.size())); };
  bool closedInEvent = false;
  rig.port.OnPortClose = [&] { closedInEvent = !rig.port.IsOpen(); };
  rig.port.Open();
  rig.port.Transmit("\b\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.counts.empty(); }, 5000));
  rig.port.Close();
  EXPECT_TRUE(closedInEvent);
  EXPECT_THROW(rig.port.Transmit("3\n"), std::runtime_error);
}

} // namespace
} // namespace orvane
