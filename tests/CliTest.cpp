// The real orvane-read against virtual meters on pseudo-terminals.
#include "meter/OrvaneData.h"
#include "port/ComPort.h"

#include "TempDir.h"
#include "VirtualMeter.h"

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace orvane {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

class OrvaneRead : public ::testing::Test {
protected:
  test::TempDir dir;
  std::vector<std::unique_ptr<TVirtualMeter>> meters;

  TVirtualMeter &AddMeter(TMeterKind kind, TMeterFaults faults = {}) {
    meters.push_back(std::make_unique<TVirtualMeter>(kind, faults));
    return *meters.back();
  }
  // The machine configuration maps COM n to the n-th meter.
  void MapMeters() {
    std::string config = "[Ports]\n";
    for (std::size_t i = 0; i < meters.size(); ++i)
      config += "COM" + std::to_string(i + 1) + "=" + meters[i]->DevicePath().toStdString() + "\n";
    test::WriteAll(test::MachineConfigFile(dir.path / "xdg"), config);
  }
  // Runs the program while this process's meters go on answering.
  Outcome Read(const QStringList &arguments, const QString &limit = {}) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_DIRS", QString::fromStdString(dir / "xdg"));
    environment.insert("ORVANE_SERIAL_DEVICES", ""); // the meters mapped here alone, never this machine's ports
    environment.insert("LC_ALL", "C");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(environment);
    if (limit.isEmpty()) {
      process.start(ORVANE_READ, arguments);
    } else { // under a shell limit, such as a file size
      process.start("/bin/sh", QStringList{"-c", limit + "; exec \"$0\" \"$@\"", ORVANE_READ} + arguments);
    }
    EXPECT_TRUE(process.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1000 - process.exitCode(),
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
  }
};

// The export text after its date and time: caption, meter name, the virtual meter's values.
std::string ExpectedBody(const std::string &caption, const std::string &meterName, TMeterKind kind,
                         TRequestKind request) {
  std::string text = caption + "\r\n" + meterName + "\r\n";
  for (const auto &value : TVirtualMeter::Values(kind, request))
    text += value + "\r\n";
  return text;
}

// The export text without its first line, the date and time of the request.
std::string Body(const std::string &text) { return text.substr(text.find("\r\n") + 2); }

TEST_F(OrvaneRead, ReadsEachRequestByComNameOrDevicePath) {
  TMeterFaults fast;
  AddMeter(mkTemperature, fast);
  MapMeters();
  const struct {
    const char *request;
    TRequestKind kind;
    const char *caption;
  } cases[] = {{"sample", rkSample, "Sample Data"},
               {"30min", rkThirtyMinAvg, "30 Min Avg"},
               {"daily", rkDailyTotals, "Daily Totals"}};
  for (const auto &c : cases) {
    const Outcome run = Read({"--port", "COM1", "--request", c.request});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Body(run.out), ExpectedBody(c.caption, "Temperature Meter", mkTemperature, c.kind)) << c.request;
    EXPECT_NE(run.out.find("\r\n"), 0u) << "the first line is the date and time";
    EXPECT_EQ(run.err, "");
  }
  const Outcome byPath = Read({"--port", meters[0]->DevicePath(), "--request", "daily"});
  EXPECT_EQ(byPath.status, 0) << byPath.err;
  EXPECT_EQ(Body(byPath.out), ExpectedBody("Daily Totals", "Temperature Meter", mkTemperature, rkDailyTotals));
  EXPECT_EQ(meters[0]->Received(), QByteArray("\b\n3\n\b\n1\n\b\n2\n\b\n2\n")) << "one identify, then the request";
}

TEST_F(OrvaneRead, PacedReplyOverManyEventsGoesToTheFileLikeSaveAs) {
  TMeterFaults paced;
  paced.Paced = true;
  AddMeter(mkQuantum, paced);
  TMeterFaults long4k;
  long4k.FloodBytes = 4096;
  AddMeter(mkQuantum, long4k);
  MapMeters();
  const std::string file = dir / "Daily.csv";
  test::WriteAll(file, "yesterday's");
  const Outcome run = Read({"--port", "COM1", "--request", "30min", "--output", QString::fromStdString(file)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Body(test::ReadAll(file)), ExpectedBody("30 Min Avg", "Quantum Flux Meter", mkQuantum, rkThirtyMinAvg));

  // A file that cannot be written loses nothing and says so (the limit is 512 bytes).
  const Outcome full =
      Read({"--port", "COM2", "--request", "daily", "--output", QString::fromStdString(file)}, "ulimit -f 1");
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_EQ(full.err, "orvane-read: Stream write error\n");
  EXPECT_EQ(Body(test::ReadAll(file)), ExpectedBody("30 Min Avg", "Quantum Flux Meter", mkQuantum, rkThirtyMinAvg));
}

TEST_F(OrvaneRead, EveryFailureHasItsOwnStatusAndOneLine) {
  TMeterFaults letter, empty, silent, hangUp;
  letter.LetterInReply = true;
  empty.EmptyReply = true;
  silent.NoEnd = true;
  hangUp.HangUpMidReply = true;
  hangUp.Paced = true;
  AddMeter(mkQuantum, letter);
  AddMeter(mkQuantum, empty);
  AddMeter(mkQuantum, silent);
  AddMeter(mkQuantum, hangUp);
  MapMeters();
  const struct {
    QStringList arguments;
    int status;
    const char *error;
  } cases[] = {
      {{"--port", "COM1", "--request", "daily"}, 5, "orvane-read: Data Error...\n"},
      {{"--port", "COM2", "--request", "daily"}, 6, "orvane-read: No Data Available\n"},
      {{"--port", "COM3", "--request", "daily", "--timeout", "0.5"},
       4,
       "orvane-read: no answer from the meter within 0.5 s\n"},
      {{"--port", "COM4", "--request", "30min"}, 7, ""},
      {{"--port", "COM9", "--request", "daily"},
       3,
       "orvane-read: there is no COM9 on this machine: check that the meter's adapter is plugged in; orvane-read "
       "--list-ports lists the ports there are\n"},
      {{"--port", "/dev/orvane-no-such-device", "--request", "daily"},
       3,
       "orvane-read: /dev/orvane-no-such-device is not there: check that the meter's adapter is plugged in\n"},
      {{"--port", "COM70000", "--request", "daily"},
       3,
       "orvane-read: \"COM70000\" names no port: give a COM name such as COM3, numbered as in the window's list, or a "
       "device path\n"},
      {{"--port", "COMx", "--request", "daily"},
       3,
       "orvane-read: \"COMx\" names no port: give a COM name such as COM3, numbered as in the window's list, or a "
       "device path\n"},
  };
  for (const auto &c : cases) {
    const Outcome run = Read(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString() << ": " << run.err;
    if (*c.error)
      EXPECT_EQ(run.err, c.error);
    else
      EXPECT_NE(run.err.find("disconnected"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }

  for (const QStringList &bad :
       {QStringList{"--request", "daily"}, QStringList{"--port", "COM1", "--request", "hourly"},
        QStringList{"--port", "COM1", "--request", "daily", "--timeout", "soon"},
        QStringList{"--port", "COM1", "extra"}}) {
    const Outcome run = Read(bad);
    EXPECT_EQ(run.status, 2) << bad.join(' ').toStdString();
    EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Read({"--version"}).out, "orvane-read " ORVANE_VERSION "\n");
  EXPECT_EQ(Read({"--help"}).status, 0);
}

TEST_F(OrvaneRead, APortHeldByAnotherProgramIsNamedWithItsDevice) {
  AddMeter(mkQuantum);
  MapMeters();
  const std::string device = meters[0]->DevicePath().toStdString();
  TComPort holder(TPortMap({{1, device}}, {}));
  holder.SetComNumber(1);
  holder.Open();
  const Outcome run = Read({"--port", "COM1", "--request", "daily"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "orvane-read: COM1 (" + device +
                         ") is in use by another program: close that program, or give this meter a port of its own\n");
}

TEST_F(OrvaneRead, MeterThatNeverAcknowledgesStillGivesAnIntactReading) {
  TMeterFaults neverAck;
  neverAck.NeverAck = true;
  AddMeter(mkOxygen, neverAck);
  MapMeters();
  const Outcome run = Read({"--port", "COM1", "--request", "sample", "--timeout", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Body(run.out), ExpectedBody("Sample Data", "Oxygen Meter", mkOxygen, rkSample));
  EXPECT_EQ(run.err, "orvane-read: the meter did not acknowledge the identify command; reading without it\n");
  EXPECT_EQ(meters[0]->Received(), QByteArray("\b\n3\n")) << "no second identify to spoil the reply";
}

TEST_F(OrvaneRead, IdentifyListAndFindNameThePortsAndMeters) {
  AddMeter(mkPyranometer);
  AddMeter(mkUltraviolet);
  MapMeters();
  const Outcome identify = Read({"--port", "COM2", "--identify"});
  EXPECT_EQ(identify.status, 0);
  EXPECT_EQ(identify.out, "UV Meter\n");

  const std::string com1 = meters[0]->DevicePath().toStdString(), com2 = meters[1]->DevicePath().toStdString();
  const Outcome list = Read({"--list-ports"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("COM1\t" + com1 + "\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("COM2\t" + com2 + "\n"), std::string::npos) << list.out;

  const Outcome find = Read({"--find", "--timeout", "1"});
  EXPECT_EQ(find.status, 0) << find.err;
  EXPECT_NE(find.out.find("COM1 " + com1 + ": Pyranometer Meter\n"), std::string::npos) << find.out;
  EXPECT_NE(find.out.find("COM2 " + com2 + ": UV Meter\n"), std::string::npos) << find.out;
}

// By order, not by a clock: COM1's meter answers only once every other port
// has had the identify command, which ports asked one by one would get only
// after COM1's wait had run out.
TEST_F(OrvaneRead, FindAsksEveryPortAtOnce) {
  TVirtualMeter &first = AddMeter(mkQuantum);
  first.Hold();
  TMeterFaults silent;
  silent.Silent = true;
  for (int i = 0; i < 3; ++i)
    AddMeter(mkTemperature, silent);
  MapMeters();
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (std::size_t i = 1; i < meters.size(); ++i)
      if (!meters[i]->Received().contains("\b\n"))
        return;
    watch.stop();
    first.Release();
  });
  watch.start();
  const Outcome find = Read({"--find", "--timeout", "1"});
  EXPECT_EQ(find.status, 0) << find.err;
  EXPECT_EQ(find.out, "COM1 " + first.DevicePath().toStdString() + ": Quantum Flux Meter\n");
}

} // namespace
} // namespace orvane
