#include "logger/Delivery.h"

#include <algorithm>

namespace orvane {

TDelivery::TDelivery(TReadingStore &store, TRules rules, TSend send, TClock clock)
    : Store(store), Rules(std::move(rules)), Send(std::move(send)), Clock(std::move(clock)) {
  if (Rules.Window == 0)
    Rules.Window = 1;
  SetBatch(Rules.Batch);
}

void TDelivery::SetMeters(const TMeterList &meters) {
  std::map<std::string, TFeed> kept;
  for (const auto &meter : meters) {
    if (auto found = Feeds.find(meter->Name); found != Feeds.end()) {
      TFeed &feed = kept[meter->Name] = std::move(found->second);
      Feeds.erase(found);
      feed.Meter = meter;
      continue;
    }
    // A meter new to this output: where it got to.
    if (!Rules.FormerMark.empty())
      Store.AdoptMark(meter->Name, Rules.FormerMark, Rules.Mark);
    TFeed &feed = kept[meter->Name];
    feed.Meter = meter;
    feed.Delivered = feed.Sent = Store.Mark(meter->Name, Rules.Mark);
    auto at = feed.Delivered;
    while (const auto next = Store.Next(meter->Name, at)) {
      ++feed.Pending;
      at = next->End;
    }
    Pending += feed.Pending;
  }
  // Meters no longer configured: what they had in flight is no one's now.
  for (auto &[name, feed] : Feeds) {
    for (auto &[ticket, owners] : Tickets)
      std::erase(owners, name);
    Pending -= feed.Pending;
    SaveMark(feed);
  }
  std::erase_if(Tickets, [](const auto &t) { return t.second.empty(); });
  Feeds = std::move(kept);
  Pump();
  ToldBacklog();
}

std::size_t TDelivery::Backlog(const std::string &meter) const {
  const auto found = Feeds.find(meter);
  return found == Feeds.end() ? 0 : found->second.Pending;
}

void TDelivery::ToldBacklog() {
  if (OnBacklog)
    OnBacklog(Pending);
}

void TDelivery::ReadingStored(const std::string &meter) {
  const auto found = Feeds.find(meter);
  if (found == Feeds.end())
    return;
  found->second.Drained = false;
  ++found->second.Pending;
  ++Pending;
  Pump();
  ToldBacklog();
}

void TDelivery::Opened() {
  Open = true;
  // Everything after each acknowledged point goes again, in order.
  Tickets.clear();
  for (auto &[name, feed] : Feeds) {
    feed.InFlight.clear();
    feed.Sent = feed.Delivered;
    feed.Drained = false;
  }
  Pump();
}

void TDelivery::Closed() {
  Open = false;
  Tickets.clear();
  for (auto &[name, feed] : Feeds)
    feed.InFlight.clear();
  SaveMarks();
}

void TDelivery::Pump() {
  if (!Open || Finished || Feeds.empty())
    return;
  while (Tickets.size() < Rules.Window) {
    // Each meter with something to send gives one reading in its turn.
    std::vector<TOutgoing> batch;
    std::vector<std::pair<TFeed *, TStorePosition>> ends;
    std::map<TFeed *, TStorePosition> before; // where each feed was, should the batch not go
    auto turn = Feeds.lower_bound(Turn);
    std::size_t idle = 0; // meters in a row that had nothing
    while (batch.size() < Rules.Batch && idle < Feeds.size()) {
      if (turn == Feeds.end())
        turn = Feeds.begin();
      TFeed &feed = turn->second;
      ++turn;
      std::optional<TStoredReading> next;
      if (feed.Drained || !(next = Store.Next(feed.Meter->Name, feed.Sent))) {
        feed.Drained = true;
        ++idle;
        continue;
      }
      idle = 0;
      before.emplace(&feed, feed.Sent);
      batch.push_back({feed.Meter, std::move(next->Reading)});
      ends.emplace_back(&feed, next->End);
      feed.Sent = next->End;
    }
    Turn = turn == Feeds.end() ? std::string() : turn->first;
    if (batch.empty())
      return;
    const auto ticket = Send(std::move(batch));
    if (!ticket) {
      // The connection is going: these go once it is back.
      for (auto &[feed, at] : before) {
        feed->Sent = at;
        feed->Drained = false;
      }
      return;
    }
    auto &owners = Tickets[*ticket];
    for (auto &[feed, end] : ends) {
      feed->InFlight.push_back({*ticket, end, false});
      if (std::find(owners.begin(), owners.end(), feed->Meter->Name) == owners.end())
        owners.push_back(feed->Meter->Name);
    }
  }
}

void TDelivery::Acknowledged(TTicket ticket) {
  const auto owners = Tickets.find(ticket);
  if (owners == Tickets.end())
    return; // one of an older connection, or of a meter no longer configured
  for (const auto &name : owners->second) {
    const auto found = Feeds.find(name);
    if (found == Feeds.end())
      continue;
    TFeed &feed = found->second;
    for (auto &sent : feed.InFlight)
      if (sent.Ticket == ticket)
        sent.Acknowledged = true;
    // The mark moves over what is acknowledged without a gap.
    while (!feed.InFlight.empty() && feed.InFlight.front().Acknowledged) {
      feed.Delivered = feed.InFlight.front().End;
      feed.InFlight.pop_front();
      if (feed.Pending > 0) { // counted when it was stored
        --feed.Pending;
        --Pending;
      }
      feed.MarkDirty = true;
    }
  }
  Tickets.erase(owners);
  ToldBacklog();
  Pump();
  // A meter that has caught up has its mark written at once; while a backlog
  // drains, the marks go at most once a second.
  bool lagging = false;
  for (auto &[name, feed] : Feeds)
    if (feed.MarkDirty && feed.InFlight.empty() && feed.Drained)
      SaveMark(feed);
    else if (feed.MarkDirty)
      lagging = true;
  if (lagging && Clock() - LastSaved >= std::chrono::seconds(1))
    SaveMarks();
}

bool TDelivery::SaveMark(TFeed &feed) {
  if (!feed.MarkDirty)
    return true;
  try {
    Store.SetMark(feed.Meter->Name, Rules.Mark, feed.Delivered);
    feed.MarkDirty = false;
    return true;
  } catch (const std::exception &) {
    return false; // tried again at the next chance; the store has said why
  }
}

void TDelivery::SaveMarks() {
  LastSaved = Clock();
  for (auto &[name, feed] : Feeds)
    SaveMark(feed);
}

void TDelivery::Finish() {
  Finished = true;
  SaveMarks();
}

} // namespace orvane
