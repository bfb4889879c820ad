#pragma once

#include "logger/ReadingOutput.h"
#include "logger/ReadingStore.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One stored reading on its way to an output's server.
struct TOutgoing {
  std::shared_ptr<const TMeterConfig> Meter;
  TStampedReading Reading;
};

// Carries every stored reading to one output's server at least once, in
// order within each meter, with the output's own mark in the store. The
// output only connects, sends a batch and says which batch its server
// acknowledged; this part owns the rest:
//   - the cursor over each meter's readings and what is in flight, at most
//     Window batches of at most Batch readings;
//   - fair turns between meters, a reading each, so one meter's backlog does
//     not hold back another's new reading;
//   - the mark, moved over what was acknowledged without a gap, written at
//     once when a meter has caught up and at most once a second while a
//     backlog drains (a mark that lags only brings a few readings round
//     again), and whenever the connection goes;
//   - the backlog: readings stored and not yet acknowledged.
// Whatever was in flight when the connection went goes again once it is
// back, from the mark: at least once.
class TDelivery {
public:
  using TTicket = std::uint64_t;
  // Hands a batch to the server; its ticket, or none when the connection is going.
  using TSend = std::function<std::optional<TTicket>(std::vector<TOutgoing> &&batch)>;
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  struct TRules {
    std::string Mark;       // the output's mark in the store: "mqtt", "influx"
    std::string FormerMark; // a mark an older version kept, adopted once; empty: none
    std::size_t Window = 64; // batches handed over and not yet acknowledged
    std::size_t Batch = 1;   // readings in one batch, at most
  };

  TDelivery(TReadingStore &store, TRules rules, TSend send, TClock clock = SteadyClock);

  void SetMeters(const TMeterList &meters);
  void ReadingStored(const std::string &meter);
  // The server takes readings now: everything after each acknowledged point goes.
  void Opened();
  // The connection is gone: what was in flight goes again once it is back.
  void Closed();
  bool IsOpen() const { return Open; }
  void Acknowledged(TTicket ticket);
  // Fewer readings a batch from now on (the server found one too large); at least one.
  void SetBatch(std::size_t readings) { Rules.Batch = readings > 0 ? readings : 1; }
  std::size_t Batch() const { return Rules.Batch; }
  // Nothing more is sent; the marks go to the disk.
  void Finish();

  // Readings stored and not yet acknowledged, in all and of one meter.
  std::size_t Backlog() const { return Pending; }
  std::size_t Backlog(const std::string &meter) const;
  std::size_t InFlight() const { return Tickets.size(); }
  // Told whenever the backlog changes.
  std::function<void(std::size_t backlog)> OnBacklog;

  static std::chrono::steady_clock::time_point SteadyClock() { return std::chrono::steady_clock::now(); }

private:
  struct TSent {
    TTicket Ticket = 0;
    TStorePosition End;
    bool Acknowledged = false;
  };
  // One meter's readings on their way.
  struct TFeed {
    std::shared_ptr<const TMeterConfig> Meter;
    TStorePosition Sent;      // the end of the last reading handed over
    TStorePosition Delivered; // the end of the last one acknowledged, in order
    std::deque<TSent> InFlight;
    bool Drained = false; // nothing stored after Sent, until the store grows
    bool MarkDirty = false;
    std::size_t Pending = 0; // stored after Delivered
  };

  void Pump();
  void SaveMarks();
  bool SaveMark(TFeed &feed);
  void ToldBacklog();

  TReadingStore &Store;
  TRules Rules;
  TSend Send;
  TClock Clock;
  std::map<std::string, TFeed> Feeds; // by meter name
  std::string Turn;                   // the meter whose turn it is
  std::map<TTicket, std::vector<std::string>> Tickets; // in flight: whose readings each holds
  std::size_t Pending = 0;
  bool Open = false;
  bool Finished = false;
  std::chrono::steady_clock::time_point LastSaved{};
};

} // namespace orvane
