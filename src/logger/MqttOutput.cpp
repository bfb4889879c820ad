#include "logger/MqttOutput.h"

#include "logger/HomeAssistant.h"

#include <random>

namespace orvane {

namespace {
constexpr const char *FirstVersionMark = "published";
} // namespace

TMqttOutput::TMqttOutput(const TMqttConfig &mqtt, std::string password, TReadingStore &store, TLog log,
                         QObject *parent)
    : QObject(parent), Mqtt(mqtt), Topics(mqtt), Store(store), Log(log),
      Connection(mqtt, std::move(password), {Topics.LoggerStatus(), "offline", true}, log) {
  Connection.OnConnected = [this] { WasConnected(); };
  Connection.OnLost = [this] { Lost(); };
  Connection.OnDelivered = [this](int token) { Delivered(token); };
  Connection.OnMessage = [this](const std::string &topic, const std::string &payload) { Arrived(topic, payload); };
  MarkLater.setSingleShot(true);
  MarkLater.setInterval(1000);
  connect(&MarkLater, &QTimer::timeout, this, &TMqttOutput::SaveMarks);
  HomeAssistantBack.setSingleShot(true);
  connect(&HomeAssistantBack, &QTimer::timeout, this, &TMqttOutput::Announce);
}

void TMqttOutput::Start() {
  if (Mqtt.Discovery)
    Connection.Subscribe(Topics.HomeAssistantStatus());
  Connection.Start();
}

void TMqttOutput::SetMeters(const TMeterList &meters) {
  std::map<std::string, TFeed> kept;
  for (const auto &meter : meters) {
    auto found = Feeds.find(meter->Name);
    if (found != Feeds.end()) {
      TFeed &feed = kept[meter->Name] = std::move(found->second);
      Feeds.erase(found);
      const bool changed = !feed.Meter->SameSetup(*meter);
      feed.Meter = meter;
      if (changed && Connected() && Mqtt.Discovery)
        SendDiscovery(feed);
      continue;
    }
    // A meter new to this output: where it got to, and the newest of each request.
    Store.AdoptMark(meter->Name, FirstVersionMark, MarkName);
    TFeed &feed = kept[meter->Name];
    feed.Meter = meter;
    feed.Published = feed.Sent = Store.Mark(meter->Name, MarkName);
    auto at = feed.Published;
    while (const auto next = Store.Next(meter->Name, at)) {
      ++feed.Pending;
      at = next->End;
    }
    Pending += feed.Pending;
    feed.StatesSeen = Store.End(meter->Name);
    for (auto &reading : Store.Latest(meter->Name, RequestsOf(*meter))) {
      feed.LastTaken = reading.Request;
      feed.Newest[reading.Request] = std::move(reading);
    }
    if (Connected()) {
      if (Mqtt.Discovery)
        SendDiscovery(feed);
      for (const auto &[request, reading] : feed.Newest)
        SendState(feed, reading);
    }
  }
  // Meters no longer configured: gone from Home Assistant and from the retained picture.
  for (const auto &[name, feed] : Feeds) {
    for (const auto &flight : feed.InFlight)
      std::erase_if(Tokens, [&](const auto &t) { return t.first == flight.Token; });
    InFlightCount -= feed.InFlight.size();
    Pending -= feed.Pending;
    Forget(name);
  }
  Feeds = std::move(kept);
  Pump();
  ReportState();
}

void TMqttOutput::ReportState() {
  if (OnState)
    OnState(Connected(), Pending);
}

void TMqttOutput::Forget(const std::string &meter) {
  if (!Connected())
    return;
  if (Mqtt.Discovery)
    Publish(Topics.MeterDiscovery(meter), "");
  Publish(Topics.MeterStatus(meter), "");
  Publish(Topics.LastReading(meter), "");
  for (TRequestKind request : DataRequests)
    Publish(Topics.State(meter, request), "");
}

void TMqttOutput::Publish(const std::string &topic, const std::string &payload, bool retained) {
  Connection.Send(topic, payload, retained); // lost with the connection: the next one says it all again
}

void TMqttOutput::WasConnected() {
  Publish(Topics.LoggerStatus(), "online");
  Announce();
  // Everything after each acknowledged mark goes again, in order.
  Tokens.clear();
  InFlightCount = 0;
  for (auto &[name, feed] : Feeds) {
    feed.InFlight.clear();
    feed.Sent = feed.Published;
    feed.Drained = false;
  }
  Pump();
  ReportState();
}

void TMqttOutput::Announce() {
  if (!Connected())
    return;
  if (Mqtt.Discovery) {
    Publish(Topics.LoggerDiscovery(), LoggerDiscovery(Topics, Mqtt));
    for (const auto &[name, feed] : Feeds) {
      // The first version's sensors, one discovery each, make way for the device's.
      for (TRequestKind request : DataRequests)
        Publish(Topics.FirstVersionDiscovery(name, request), "");
      SendDiscovery(feed);
    }
  }
  for (const auto &[name, feed] : Feeds) {
    if (feed.Status)
      Publish(Topics.MeterStatus(name), StatusText(*feed.Status));
    for (const auto &[request, reading] : feed.Newest)
      SendState(feed, reading);
  }
}

void TMqttOutput::SendDiscovery(const TFeed &feed) {
  Publish(Topics.MeterDiscovery(feed.Meter->Name), MeterDiscovery(Topics, *feed.Meter, feed.Kind));
}

void TMqttOutput::SendState(const TFeed &feed, const TStampedReading &reading) {
  Publish(Topics.State(feed.Meter->Name, reading.Request), StatePayload(reading));
  // "Last reading" follows the last one taken, of whichever request.
  if (feed.LastTaken == reading.Request)
    Publish(Topics.LastReading(feed.Meter->Name), LastReadingPayload(reading));
}

void TMqttOutput::Lost() {
  Tokens.clear();
  InFlightCount = 0;
  for (auto &[name, feed] : Feeds)
    feed.InFlight.clear();
  ReportState();
}

void TMqttOutput::ReadingStored(const std::string &meter) {
  const auto found = Feeds.find(meter);
  if (found == Feeds.end())
    return;
  found->second.Drained = false;
  ++found->second.Pending;
  ++Pending;
  LookForStates(found->second);
  Pump();
  ReportState();
}

void TMqttOutput::LookForStates(TFeed &feed) {
  // The last one taken of each request, whatever the stream still has to
  // send: the store walks them in the order they were taken, whatever times
  // the clock gave them.
  while (auto next = Store.Next(feed.Meter->Name, feed.StatesSeen)) {
    feed.StatesSeen = next->End;
    feed.LastTaken = next->Reading.Request;
    auto &newest = feed.Newest[next->Reading.Request];
    newest = std::move(next->Reading);
    if (Connected())
      SendState(feed, newest);
  }
}

void TMqttOutput::StatusChanged(const std::string &meter, TMeterStatus status) {
  const auto found = Feeds.find(meter);
  if (found == Feeds.end() || found->second.Status == status)
    return;
  found->second.Status = status;
  if (Connected())
    Publish(Topics.MeterStatus(meter), StatusText(status));
}

void TMqttOutput::MeterNamed(const std::string &meter, TMeterKind kind) {
  const auto found = Feeds.find(meter);
  if (found == Feeds.end() || found->second.Kind == kind || kind == mkUnknown)
    return;
  found->second.Kind = kind; // discovery can give its model now
  if (Connected() && Mqtt.Discovery)
    SendDiscovery(found->second);
}

void TMqttOutput::Pump() {
  if (!Connected() || Stopping || Feeds.empty())
    return;
  // Each meter with something to send sends one reading in its turn.
  auto turn = Feeds.lower_bound(Turn);
  std::size_t idle = 0; // meters in a row that had nothing
  while (InFlightCount < Window && idle < Feeds.size()) {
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
    const TStampedReading &reading = next->Reading;
    const auto token = Connection.Send(Topics.Reading(feed.Meter->Name, reading.Request),
                                       ReadingJson(reading, feed.Meter->Name, feed.Meter->Labels), false);
    if (!token)
      return; // the connection is going: its loss brings the rest round again
    feed.InFlight.push_back({*token, next->End, false});
    feed.Sent = next->End;
    Tokens[*token] = feed.Meter->Name;
    ++InFlightCount;
  }
  Turn = turn == Feeds.end() ? std::string() : turn->first;
}

void TMqttOutput::Delivered(int token) {
  const auto owner = Tokens.find(token);
  if (owner == Tokens.end())
    return; // a retained message, or one of an older connection
  const auto found = Feeds.find(owner->second);
  Tokens.erase(owner);
  if (found == Feeds.end())
    return;
  TFeed &feed = found->second;
  for (auto &flight : feed.InFlight)
    if (flight.Token == token)
      flight.Acknowledged = true;
  // The mark moves over what is acknowledged without a gap.
  while (!feed.InFlight.empty() && feed.InFlight.front().Acknowledged) {
    feed.Published = feed.InFlight.front().End;
    feed.InFlight.pop_front();
    --InFlightCount;
    if (feed.Pending > 0) { // counted when it was stored
      --feed.Pending;
      --Pending;
    }
    feed.MarkDirty = true;
  }
  ReportState();
  if (feed.MarkDirty && !MarkLater.isActive())
    MarkLater.start();
  Pump();
  if (feed.InFlight.empty() && feed.Drained && feed.MarkDirty) {
    feed.MarkDirty = false;
    try {
      Store.SetMark(feed.Meter->Name, MarkName, feed.Published);
    } catch (const std::exception &) {
      feed.MarkDirty = true; // tried again later; the store has said why
    }
  }
}

void TMqttOutput::SaveMarks() {
  for (auto &[name, feed] : Feeds) {
    if (!feed.MarkDirty)
      continue;
    feed.MarkDirty = false;
    try {
      Store.SetMark(name, MarkName, feed.Published);
    } catch (const std::exception &) {
      feed.MarkDirty = true;
    }
  }
  if (std::any_of(Feeds.begin(), Feeds.end(), [](const auto &f) { return f.second.MarkDirty; }) && !Stopping)
    MarkLater.start();
}

void TMqttOutput::Arrived(const std::string &topic, const std::string &payload) {
  // Home Assistant came back: discovery and states again, after a short while
  // of our own, so a hundred loggers do not answer in one moment.
  if (topic == Topics.HomeAssistantStatus() && payload == "online" && !HomeAssistantBack.isActive()) {
    std::random_device random;
    HomeAssistantBack.start(1000 + static_cast<int>(random() % 4000));
  }
}

void TMqttOutput::Stop(std::function<void()> done) {
  Stopping = true;
  HomeAssistantBack.stop();
  // Every meter's status says "offline", and the logger's last, by hand, as
  // its will says it for a crash.
  std::vector<TMqttConnection::TMessage> goodbye;
  for (const auto &[name, feed] : Feeds)
    goodbye.push_back({Topics.MeterStatus(name), "offline", true});
  goodbye.push_back({Topics.LoggerStatus(), "offline", true});
  Connection.Leave(std::move(goodbye), [this, done = std::move(done)] {
    MarkLater.stop();
    SaveMarks();
    done();
  });
}

} // namespace orvane
