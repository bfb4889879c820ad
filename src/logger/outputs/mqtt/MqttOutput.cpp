#include "logger/outputs/mqtt/MqttOutput.h"

#include "logger/outputs/Outputs.h"
#include "logger/outputs/mqtt/HomeAssistant.h"

#include <random>

namespace orvane {

namespace {
constexpr const char *FirstVersionMark = "published";
} // namespace

TMqttOutput::TMqttOutput(const TMqttConfig &mqtt, std::string password, TReadingStore &store, TLog log,
                         QObject *parent)
    : QObject(parent), Mqtt(mqtt), Topics(mqtt), Store(store), Log(log),
      Connection(mqtt, std::move(password), {Topics.LoggerStatus(), "offline", true}, log),
      Stream(store, {MarkName, FirstVersionMark, Window, 1}, [this](std::vector<TOutgoing> &&batch) {
        // One message a reading: its token is the batch's ticket.
        const TOutgoing &out = batch.front();
        const auto token = Connection.Send(Topics.Reading(out.Meter->Name, out.Reading.Request),
                                           ReadingJson(out.Reading, out.Meter->Name, out.Meter->Labels), false);
        return token ? std::optional<TDelivery::TTicket>(static_cast<TDelivery::TTicket>(*token)) : std::nullopt;
      }) {
  Connection.OnConnected = [this] { WasConnected(); };
  Connection.OnLost = [this] { Lost(); };
  Connection.OnDelivered = [this](int token) { Stream.Acknowledged(static_cast<TDelivery::TTicket>(token)); };
  Connection.OnMessage = [this](const std::string &topic, const std::string &payload) { Arrived(topic, payload); };
  Stream.OnBacklog = [this](std::size_t) { ReportState(); };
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
    // A meter new to this output: the newest of each request.
    TFeed &feed = kept[meter->Name];
    feed.Meter = meter;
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
  for (const auto &[name, feed] : Feeds)
    Forget(name);
  Feeds = std::move(kept);
  Stream.SetMeters(meters);
  ReportState();
}

void TMqttOutput::ReportState() {
  if (OnState)
    OnState(Connected(), Stream.Backlog());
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
  if (!Stopping)
    Stream.Opened();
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
  Stream.Closed();
  ReportState();
}

void TMqttOutput::ReadingStored(const std::string &meter) {
  const auto found = Feeds.find(meter);
  if (found == Feeds.end())
    return;
  LookForStates(found->second);
  Stream.ReadingStored(meter);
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
  Stream.Finish(); // nothing more is sent; what is in flight may still be acknowledged
  Connection.Leave(std::move(goodbye), [this, done = std::move(done)] {
    Stream.Finish();
    done();
  });
}

std::unique_ptr<IReadingOutput> MakeMqttOutput(const IOutputConfig &config, TOutputServices &services) {
  auto output = std::make_unique<TMqttOutput>(dynamic_cast<const TMqttConfig &>(config), services.Secret,
                                              services.Store, services.Log);
  output->OnState = [report = services.Report](bool connected, std::size_t backlog) { report({connected, backlog}); };
  return output;
}

} // namespace orvane
