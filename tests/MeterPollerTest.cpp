// A poller against a virtual meter on a pseudo-terminal, with a real store:
// what a stop does with the request under way.
#include "logger/MeterPoller.h"
#include "TempDir.h"
#include "VirtualMeter.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvane;
using orvane::test::ReadAll;
using orvane::test::TempDir;

namespace {

// An output that only counts what it is told.
struct TCountingOutput : IReadingOutput {
  int Stored = 0, Named = 0;
  void SetMeters(const TMeterList &) override {}
  void ReadingStored(const std::string &) override { ++Stored; }
  void StatusChanged(const std::string &, TMeterStatus) override {}
  void MeterNamed(const std::string &, TMeterKind) override { ++Named; }
  void Stop(std::function<void()> done) override { done(); }
};

struct PollerRig {
  TempDir dir;
  TVirtualMeter meter;
  TReadingStore store{dir / "store"};
  TCountingOutput output;
  TOutputs outputs;
  std::vector<std::string> log;
  int replies = 0;
  std::unique_ptr<TMeterPoller> poller;

  // The wall clock the poller reads: the system's, moved by this much.
  std::chrono::seconds wallStep{0};

  PollerRig(TMeterFaults faults, TRequestPlan plan) : meter(mkQuantum, faults) {
    meter.OnReply = [this](TRequestKind) { ++replies; };
    outputs.Add(&output);
    auto config = std::make_shared<TMeterConfig>();
    config->Name = "par";
    config->Port = meter.DevicePath().toStdString();
    config->Requests = {plan};
    poller = std::make_unique<TMeterPoller>(config, store, outputs,
                                            [this](const std::string &line) { log.push_back(line); });
    poller->Start();
  }

  // Readings in the store's day files.
  int StoredReadings() const {
    int count = 0;
    std::error_code error;
    for (const auto &file : std::filesystem::directory_iterator(dir.path / "store" / "par", error)) {
      if (file.path().extension() != ".csv")
        continue;
      const std::string text = ReadAll(file.path());
      for (std::size_t at = text.find("#reading "); at != std::string::npos; at = text.find("#reading ", at + 1))
        ++count;
    }
    return count;
  }
  // How often the meter was asked for sample data.
  int SampleRequests() const { return static_cast<int>(meter.Received().count("\n3\n")); }
};

const TRequestPlan EverySecond{rkSample, 1, 0, ""};

} // namespace

// The stop comes while the meter sends its reply, at 2400 baud: the reply
// is received whole and stored, and nothing more is asked.
TEST(MeterPollerStop, FinishesTheReadingUnderWay) {
  TMeterFaults paced;
  paced.Paced = true;
  PollerRig rig(paced, EverySecond);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.SampleRequests() == 1; }, 10000)) << rig.meter.Received().toStdString();
  ASSERT_EQ(rig.StoredReadings(), 0) << "the reply takes about 0.1 s: it cannot have ended yet";
  rig.poller->SetFinishMs(60000); // only a fault waits that long, however busy the machine
  bool done = false;
  rig.poller->Stop([&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_EQ(rig.replies, 1);
  EXPECT_EQ(rig.StoredReadings(), 1);
  EXPECT_EQ(rig.output.Stored, 1) << "the outputs hear of it, so they still send it";
  EXPECT_TRUE(rig.log.empty()) << rig.log.front();
  const QByteArray asked = rig.meter.Received();
  QTest::qWait(0); // whatever was queued in the event loop runs
  EXPECT_EQ(rig.meter.Received(), asked) << "nothing is asked after the stop";
}

// A reply that never ends (no end byte) is given up once the bound has
// passed: not stored, and the log says so in one line.
TEST(MeterPollerStop, GivesUpAReplyThatDoesNotEnd) {
  TMeterFaults noEnd;
  noEnd.NoEnd = true;
  PollerRig rig(noEnd, EverySecond);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.replies == 1; }, 10000));
  bool done = false;
  rig.poller->Stop([&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_EQ(rig.StoredReadings(), 0);
  EXPECT_EQ(rig.output.Stored, 0);
  ASSERT_EQ(rig.log.size(), 1u);
  EXPECT_EQ(rig.log[0],
            "meter par: the stop came before its reply to \"Sample Data\" ended: that reading is not taken");
}

// Between requests, or while the meter only names itself, there is nothing
// to finish: the stop is done before Stop returns.
TEST(MeterPollerStop, IsDoneAtOnceWhenNothingIsUnderWay) {
  // A time of day 12 hours away: the meter is only asked its name.
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);
  const int minute = (local.tm_hour * 60 + local.tm_min + 12 * 60) % (24 * 60);
  PollerRig rig({}, TRequestPlan{rkDailyTotals, 0, minute, ""});
  bool done = false;
  rig.poller->Stop([&] { done = true; });
  EXPECT_TRUE(done) << "while it names itself";

  PollerRig idle({}, TRequestPlan{rkDailyTotals, 0, minute, ""});
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle.output.Named == 1; }, 10000));
  done = false;
  idle.poller->Stop([&] { done = true; });
  EXPECT_TRUE(done) << "between requests";
  EXPECT_EQ(idle.StoredReadings(), 0);
}

// Samples are a matter of the steady clock: the wall clock set back an hour
// or forward a day changes nothing of their beat.
TEST(MeterPollerClock, SamplesGoOnWhateverTheWallClockDoes) {
  PollerRig rig({}, EverySecond);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.SampleRequests() >= 2; }, 10000));
  for (const auto step : {std::chrono::seconds(-3600), std::chrono::seconds(86400)}) {
    rig.wallStep = step;
    const int asked = rig.SampleRequests();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.SampleRequests() >= asked + 2; }, 20000))
        << step.count() << " s: asked " << rig.SampleRequests() - asked << " times since";
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.StoredReadings() == rig.replies; }, 10000))
      << rig.StoredReadings() << " stored of " << rig.replies;
}
