// The delivery part against a sink the test drives, over a real store:
// acknowledgements in any order, a sink that cannot take, a restart between
// sending and hearing, one meter's long backlog beside another's new
// reading, a mark that cannot be written.
#include "logger/Delivery.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvane {
namespace {

using test::TempDir;

TStampedReading Reading(int n, const std::string &day = "2026-12-15") {
  TStampedReading reading;
  char key[32];
  std::snprintf(key, sizeof key, "K%06d", n);
  reading.Key = key;
  reading.RequestTime = day + "T10:00:00.000+01:00";
  reading.Request = rkSample;
  reading.Meter = mkTemperature;
  reading.HeaderLines = {"15/12/2026 10:00:00", "Sample Data", "Temperature Meter"};
  reading.Values = {std::to_string(n)};
  return reading;
}

std::string ExportOf(const TStampedReading &reading) {
  std::string text;
  for (const auto &line : reading.HeaderLines)
    text += line + "\r\n";
  for (const auto &value : reading.Values)
    text += value + "\r\n";
  return text;
}

std::shared_ptr<const TMeterConfig> Meter(const std::string &name) {
  auto meter = std::make_shared<TMeterConfig>();
  meter->Name = name;
  return meter;
}

// A server the test answers for: it keeps every batch it was handed.
struct TSink {
  bool Takes = true;
  TDelivery::TTicket NextTicket = 1;
  std::vector<std::pair<TDelivery::TTicket, std::vector<std::string>>> Batches; // keys, "meter/key"

  TDelivery::TSend Send() {
    return [this](std::vector<TOutgoing> &&batch) -> std::optional<TDelivery::TTicket> {
      if (!Takes)
        return std::nullopt;
      std::vector<std::string> keys;
      for (const auto &out : batch)
        keys.push_back(out.Meter->Name + "/" + out.Reading.Key);
      Batches.emplace_back(NextTicket, keys);
      return NextTicket++;
    };
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto &[ticket, batch] : Batches)
      keys.insert(keys.end(), batch.begin(), batch.end());
    return keys;
  }
};

struct DeliveryRig {
  TempDir dir;
  std::vector<std::string> log;
  TReadingStore store{(dir.path / "store").string(), [this](const std::string &line) { log.push_back(line); }};
  TSink sink;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::unique_ptr<TDelivery> delivery;

  void Start(std::size_t window, std::size_t batch, std::vector<std::string> meters = {"par"}) {
    delivery = std::make_unique<TDelivery>(store, TDelivery::TRules{"test", "", window, batch}, sink.Send(),
                                           [this] { return now; });
    TMeterList list;
    for (const auto &name : meters)
      list.push_back(Meter(name));
    delivery->SetMeters(list);
  }
  void Store(const std::string &meter, int n) {
    const auto reading = Reading(n);
    store.Append(meter, reading, ExportOf(reading));
    if (delivery)
      delivery->ReadingStored(meter);
  }
  // The mark as its file has it, which is what a restart starts from.
  std::string MarkFile(const std::string &meter = "par") {
    std::ifstream file(dir.path / "store" / meter / "test.mark");
    std::string text;
    std::getline(file, text);
    return text;
  }
  std::uint64_t EndOf(int readings) { // the offset after so many readings of Reading()
    return static_cast<std::uint64_t>(readings) *
           StoreRecord(Reading(0), ExportOf(Reading(0))).size();
  }
};

TEST(Delivery, TheMarkMovesOnlyOverWhatIsAcknowledgedWithoutAGapWhateverOrderAcknowledgementsComeIn) {
  DeliveryRig rig;
  for (int n = 1; n <= 5; ++n)
    rig.Store("par", n);
  rig.Start(64, 1);
  EXPECT_TRUE(rig.sink.Batches.empty()); // nothing before the server is there
  EXPECT_EQ(rig.delivery->Backlog(), 5u);
  rig.delivery->Opened();
  ASSERT_EQ(rig.sink.Keys(),
            (std::vector<std::string>{"par/K000001", "par/K000002", "par/K000003", "par/K000004", "par/K000005"}));

  rig.delivery->Acknowledged(3);
  rig.delivery->Acknowledged(1);
  EXPECT_EQ(rig.delivery->Backlog(), 4u); // only the first is through: the third waits behind the second
  rig.delivery->Acknowledged(2);
  EXPECT_EQ(rig.delivery->Backlog(), 2u);
  rig.delivery->Acknowledged(5);
  rig.delivery->Acknowledged(5); // a second acknowledgement of one batch changes nothing
  rig.delivery->Acknowledged(77); // nor does one of a batch it never sent
  EXPECT_EQ(rig.delivery->Backlog(), 2u);
  rig.delivery->Acknowledged(4);
  EXPECT_EQ(rig.delivery->Backlog(), 0u);
  // Caught up: the mark is on the disk at once.
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(5)));

  // A restart sends nothing again; a new reading goes.
  rig.sink.Batches.clear();
  rig.Start(64, 1);
  rig.delivery->Opened();
  EXPECT_TRUE(rig.sink.Batches.empty());
  rig.Store("par", 6);
  EXPECT_EQ(rig.sink.Keys(), std::vector<std::string>{"par/K000006"});
}

TEST(Delivery, WhatWasInFlightWhenTheConnectionWentGoesAgainInOrderFromTheMark) {
  DeliveryRig rig;
  rig.Start(2, 2);
  rig.delivery->Opened();
  for (int n = 1; n <= 6; ++n)
    rig.Store("par", n);
  // Two batches in flight at most; the rest wait.
  ASSERT_EQ(rig.sink.Batches.size(), 2u);
  rig.delivery->Acknowledged(1);
  ASSERT_EQ(rig.sink.Batches.size(), 3u);
  rig.delivery->Closed(); // batches 2 and 3 never heard of
  rig.delivery->Acknowledged(2); // late, of the old connection: nothing
  EXPECT_EQ(rig.delivery->Backlog(), 5u);
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(1))); // the loss writes it

  rig.sink.Batches.clear();
  rig.delivery->Opened();
  EXPECT_EQ(rig.sink.Keys(), (std::vector<std::string>{"par/K000002", "par/K000003", "par/K000004", "par/K000005"}));
  rig.delivery->Acknowledged(rig.sink.Batches.front().first);
  EXPECT_EQ(rig.sink.Batches.back().second, std::vector<std::string>{"par/K000006"});
}

TEST(Delivery, ASinkThatCannotTakeLosesNothingAndSkipsNothing) {
  DeliveryRig rig;
  rig.Start(64, 1);
  rig.delivery->Opened();
  rig.Store("par", 1);
  rig.sink.Takes = false; // the connection is going
  rig.Store("par", 2);
  rig.Store("par", 3);
  rig.sink.Takes = true;
  rig.Store("par", 4); // tried again at the next reading: from where it stopped
  EXPECT_EQ(rig.sink.Keys(), (std::vector<std::string>{"par/K000001", "par/K000002", "par/K000003", "par/K000004"}));
  EXPECT_EQ(rig.delivery->Backlog(), 4u);
}

TEST(Delivery, ARestartBetweenSendingAndHearingSendsThoseReadingsAgain) {
  DeliveryRig rig;
  rig.Start(64, 10);
  rig.delivery->Opened();
  rig.Store("par", 1);
  rig.delivery->Acknowledged(1);
  rig.Store("par", 2);
  rig.Store("par", 3);
  rig.delivery.reset(); // killed: the server may or may not have them
  rig.sink.Batches.clear();
  rig.Start(64, 10);
  EXPECT_EQ(rig.delivery->Backlog(), 2u);
  rig.delivery->Opened();
  EXPECT_EQ(rig.sink.Keys(), (std::vector<std::string>{"par/K000002", "par/K000003"}));
}

TEST(Delivery, OneMetersBacklogOfTenThousandHoldsBackNoOtherMetersNewReading) {
  DeliveryRig rig;
  // Written as the store writes them, in one go.
  std::filesystem::create_directories(rig.dir.path / "store" / "old");
  {
    std::ofstream day(rig.dir.path / "store" / "old" / "2026-12-15.csv", std::ios::binary);
    for (int n = 1; n <= 10000; ++n)
      day << StoreRecord(Reading(n), ExportOf(Reading(n)));
  }
  for (const auto &[window, batch] : {std::pair<std::size_t, std::size_t>{64, 1}, {1, 500}}) {
    SCOPED_TRACE("window " + std::to_string(window) + ", batch " + std::to_string(batch));
    rig.sink.Batches.clear();
    rig.Start(window, batch, {"new", "old"});
    EXPECT_EQ(rig.delivery->Backlog("old"), 10000u);
    rig.Store("new", 900001);
    rig.delivery->Opened();
    const auto keys = rig.sink.Keys();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[0], "new/K900001"); // its turn came first
    EXPECT_EQ(keys[1], "old/K000001");
    // Another new reading while the old backlog drains goes in the next batch.
    rig.Store("new", 900002);
    rig.delivery->Acknowledged(rig.sink.Batches.front().first);
    const auto &next = rig.sink.Batches.back().second;
    EXPECT_NE(std::find(next.begin(), next.end(), "new/K900002"), next.end());
    // Drained to the end, in order, each once.
    for (std::size_t i = 0; i < rig.sink.Batches.size(); ++i)
      rig.delivery->Acknowledged(rig.sink.Batches[i].first);
    EXPECT_EQ(rig.delivery->Backlog(), 0u);
    std::vector<std::string> old;
    for (const auto &key : rig.sink.Keys())
      if (key.starts_with("old/"))
        old.push_back(key);
    ASSERT_EQ(old.size(), 10000u);
    EXPECT_EQ(old.back(), "old/K010000");
    EXPECT_TRUE(std::is_sorted(old.begin(), old.end()));
    // The next round starts over.
    std::filesystem::remove(rig.dir.path / "store" / "old" / "test.mark");
    std::filesystem::remove_all(rig.dir.path / "store" / "new");
  }
}

TEST(Delivery, WhileABacklogDrainsTheMarkIsWrittenAtMostOnceASecondAndAtOnceWhenCaughtUp) {
  DeliveryRig rig;
  for (int n = 1; n <= 4; ++n)
    rig.Store("par", n);
  rig.Start(1, 1);
  rig.delivery->Opened();
  rig.delivery->Acknowledged(1);
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(1)));
  rig.now += std::chrono::milliseconds(999);
  rig.delivery->Acknowledged(2);
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(1)));
  rig.now += std::chrono::milliseconds(1);
  rig.delivery->Acknowledged(3);
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(3)));
  rig.delivery->Acknowledged(4); // caught up
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(4)));
}

TEST(Delivery, AMarkThatCannotBeWrittenIsSaidByTheStoreAndWrittenAtTheNextChance) {
  DeliveryRig rig;
  rig.Start(64, 1);
  rig.delivery->Opened();
  rig.Store("par", 1);
  // Where the mark goes stands a folder, as good as a full disk to a rename.
  const auto mark = rig.dir.path / "store" / "par" / "test.mark";
  std::filesystem::create_directories(mark / "in-the-way");
  rig.delivery->Acknowledged(1);
  EXPECT_EQ(rig.delivery->Backlog(), 0u);
  ASSERT_FALSE(rig.log.empty());
  EXPECT_NE(rig.log.back().find("the store cannot take readings"), std::string::npos) << rig.log.back();
  const auto said = rig.log.size();
  rig.Store("par", 2);
  std::filesystem::remove_all(mark);
  rig.delivery->Acknowledged(2);
  EXPECT_EQ(rig.MarkFile(), "2026-12-15 " + std::to_string(rig.EndOf(2)));
  EXPECT_EQ(rig.log.size(), said + 1); // and that it is well again
  rig.delivery.reset();
  rig.sink.Batches.clear();
  rig.Start(64, 1);
  rig.delivery->Opened();
  EXPECT_TRUE(rig.sink.Batches.empty());
}

TEST(Delivery, AMeterNoLongerServedTakesItsReadingsOutOfTheBacklogAndItsLateAcknowledgementsChangeNothing) {
  DeliveryRig rig;
  rig.Start(64, 1, {"a", "b"});
  rig.delivery->Opened();
  rig.Store("a", 1);
  rig.Store("b", 2);
  rig.Store("b", 3);
  EXPECT_EQ(rig.delivery->Backlog(), 3u);
  rig.delivery->SetMeters({Meter("a")});
  EXPECT_EQ(rig.delivery->Backlog(), 1u);
  rig.delivery->Acknowledged(2);
  rig.delivery->Acknowledged(3);
  EXPECT_EQ(rig.delivery->Backlog(), 1u);
  rig.delivery->Acknowledged(1);
  EXPECT_EQ(rig.delivery->Backlog(), 0u);
}

} // namespace
} // namespace orvane
