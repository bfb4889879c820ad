/*
 * Holds in memory what the page and the metrics show, and writes it out as JSON, Prometheus text
 * and server-sent events. The update methods change the maps under Lock and mostly call Event,
 * which numbers the change, keeps it for a while and wakes the readers waiting in EventsAfter.
 * Lock is not recursive: Event and ClockJson expect it held, and code that holds it must not call
 * a method that takes it. Updates for a meter that SetMeters has not named are dropped, so
 * SetMeters comes first.
 */
#include "logger/outputs/http/PageState.h"

#include <cstdio>

namespace orvane {

namespace {

// A meter without any status yet is "starting" in the JSON; the metrics count it as not up.
const char *StatusWord(const std::optional<TMeterStatus> &status) { return status ? StatusText(*status) : "starting"; }

// A label value as Prometheus's text format writes it.
std::string Label(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A backslash or quote gets a backslash in front and is then added itself. A newline becomes
    // the two characters \n and skips that last step, as a raw line break would cut the sample
    // line in two.
    if (c == '\\' || c == '"')
      out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// 17 significant digits bring any double back exactly. The longest such text has 24 characters, so
// 32 are enough.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Has to be called once per metric, before its samples. The help text is not escaped, so it must
// hold no backslash or line break.
void Family(std::string &text, const char *name, const char *type, const char *help) {
  text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

} // namespace

void TPageState::SetMeters(const TMeterList &meters) {
  std::lock_guard<std::mutex> lock(Lock);
  std::map<std::string, TMeter> next;
  for (const auto &meter : meters) {
    auto found = Meters.find(meter->Name);
    // A meter that stays keeps its kind, status, newest readings and counters; a new name starts
    // empty. Those left in the old map vanish with their counters when it is replaced.
    TMeter &kept = next[meter->Name] = found == Meters.end() ? TMeter{} : std::move(found->second);
    // Replaced for kept meters too, so changed labels and requests show at once.
    kept.Config = meter;
  }
  Meters = std::move(next);
  Event("meters", "{}");
}

void TPageState::Reading(const std::string &meter, const TStampedReading &reading) {
  std::lock_guard<std::mutex> lock(Lock);
  const auto found = Meters.find(meter);
  if (found == Meters.end())
    return;
  TMeter &m = found->second;
  // Counted per pair of request and state; a pair not seen before starts at 0.
  ++m.Taken[{reading.Request, reading.State}];
  m.Newest[reading.Request] = reading; // just taken: the newest, whatever time the clock gave it
  Event("reading", ReadingJson(reading, meter, m.Config->Labels));
}

// Adds no count and no event, so the totals cover only what was taken since the start. It
// overwrites without comparing times: called after Reading for the same request, it would put the
// older reading in place of the new one.
void TPageState::Known(const std::string &meter, const TStampedReading &reading) {
  std::lock_guard<std::mutex> lock(Lock);
  const auto found = Meters.find(meter);
  if (found == Meters.end())
    return;
  found->second.Newest[reading.Request] = reading; // told in the order they were taken
}

void TPageState::Status(const std::string &meter, TMeterStatus status) {
  std::lock_guard<std::mutex> lock(Lock);
  const auto found = Meters.find(meter);
  if (found == Meters.end())
    return;
  found->second.Status = status;
  // Sent at every call, even when the status is the same as before.
  Event("status", "{\"meter\":" + JsonString(meter) + ",\"status\":\"" + StatusText(status) + "\"}");
}

void TPageState::Named(const std::string &meter, TMeterKind kind) {
  std::lock_guard<std::mutex> lock(Lock);
  const auto found = Meters.find(meter);
  // Naming the kind already held is no news. A new meter starts as mkUnknown, so being named that
  // changes nothing either.
  if (found == Meters.end() || found->second.Kind == kind)
    return;
  found->second.Kind = kind;
  Event("named", "{\"meter\":" + JsonString(meter) + ",\"kind\":" + JsonString(KindName(kind)) +
                     ",\"model\":" + JsonString(MeterKindTexts(kind).Name) + "}");
}

void TPageState::PollFailed(const std::string &meter) {
  std::lock_guard<std::mutex> lock(Lock);
  // Only counted: no event goes out, and the number shows in MetricsText alone.
  if (const auto found = Meters.find(meter); found != Meters.end())
    ++found->second.FailedPolls;
}

namespace {
std::string OutputJson(const std::string &name, const TOutputState &state) {
  // lagging begins at NotableBacklog: 99 waiting readings give false, 100 give true.
  return "{\"name\":" + JsonString(name) + ",\"connected\":" + (state.Connected ? "true" : "false") +
         ",\"backlog\":" + std::to_string(state.Backlog) +
         ",\"lagging\":" + (state.Backlog >= TPageState::NotableBacklog ? "true" : "false") + "}";
}
// The first version's shape, for MQTT alone: kept for its callers.
std::string MqttJson(const TOutputState &state) {
  return "{\"connected\":" + std::string(state.Connected ? "true" : "false") +
         ",\"backlog\":" + std::to_string(state.Backlog) + "}";
}
} // namespace

void TPageState::Output(const std::string &name, const std::optional<TOutputState> &state) {
  std::lock_guard<std::mutex> lock(Lock);
  const auto old = Outputs.find(name);
  if (!state) {
    // An output that was never known goes without an event.
    if (old != Outputs.end()) {
      Outputs.erase(old);
      Event("meters", "{}"); // the whole picture again
    }
    return;
  }
  // Not at every reading that comes and goes: when it comes, when the
  // connection changes, and when a backlog begins or is gone.
  const TOutputState was = old == Outputs.end() ? TOutputState{!state->Connected, 0} : old->second;
  // An output's first report is always news. After that, with the connection unchanged, a backlog
  // going from 40 to 90 is silent, 90 to 100 is told, 100 to 5000 is silent and 5000 to 99 is
  // told.
  const bool news = old == Outputs.end() || state->Connected != was.Connected ||
                    (state->Backlog >= NotableBacklog) != (was.Backlog >= NotableBacklog) ||
                    ((state->Backlog == 0) != (was.Backlog == 0) && was.Backlog >= NotableBacklog);
  // Stored even when it is no news, so /api/meters and /metrics give the exact backlog while the
  // stream stays quiet.
  Outputs[name] = *state;
  if (!news)
    return;
  Event("output", OutputJson(name, *state));
  if (name == "mqtt")
    Event("mqtt", MqttJson(*state));
}

void TPageState::ClockStepped(std::chrono::milliseconds step, std::uint64_t steps) {
  std::lock_guard<std::mutex> lock(Lock);
  // steps is the total so far, taken over and not added up here.
  ClockSteps = steps;
  // The cast cuts towards zero: 1999 ms gives 1, -1999 ms gives -1 and 400 ms gives 0.
  LastClockStepSeconds = std::chrono::duration_cast<std::chrono::seconds>(step).count();
  Event("clock", ClockJson());
}

std::string TPageState::ClockJson() const {
  return "{\"steps\":" + std::to_string(ClockSteps) + ",\"last_step_seconds\":" + std::to_string(LastClockStepSeconds) +
         "}";
}

// Returns a copy, which stays valid after the lock is released and the meters change.
TLabels TPageState::LabelsOf(const std::string &name) const {
  std::lock_guard<std::mutex> lock(Lock);
  const auto found = Meters.find(name);
  return found == Meters.end() ? TLabels{} : found->second.Config->Labels;
}

bool TPageState::IsMeter(const std::string &name) const {
  std::lock_guard<std::mutex> lock(Lock);
  return Meters.count(name) != 0;
}

std::string TPageState::MetersJson() const {
  std::lock_guard<std::mutex> lock(Lock);
  std::string json = "{";
  // Without an output named "mqtt" the member is left out, not null.
  if (const auto mqtt = Outputs.find("mqtt"); mqtt != Outputs.end())
    json += "\"mqtt\":" + MqttJson(mqtt->second) + ",";
  json += "\"outputs\":[";
  // Each finished object ends in "}", so a last character of "[" means that this is the first and
  // needs no comma.
  for (const auto &[name, state] : Outputs)
    json += (json.back() == '[' ? "" : ",") + OutputJson(name, state);
  json += "],\"clock\":" + ClockJson() + ",\"meters\":[";
  bool first = true;
  for (const auto &[name, m] : Meters) {
    json += first ? "{" : ",{";
    first = false;
    json += "\"name\":" + JsonString(name) + ",\"kind\":" + JsonString(KindName(m.Kind)) +
            ",\"model\":" + JsonString(MeterKindTexts(m.Kind).Name) + ",\"status\":\"" + StatusWord(m.Status) + "\"";
    json += ",\"requests\":[";
    // Follows the configured plan: a reading whose request is no longer in it is not shown, and a
    // request without a reading yet has no "newest".
    for (std::size_t i = 0; i < m.Config->Requests.size(); ++i) {
      const TRequestPlan &plan = m.Config->Requests[i];
      json += std::string(i ? "," : "") + "{\"request\":" + JsonString(RequestName(plan.Kind)) +
              ",\"caption\":" + JsonString(RequestTexts(plan.Kind).Caption) + ",\"unit\":" + JsonString(plan.Unit);
      if (const auto newest = m.Newest.find(plan.Kind); newest != m.Newest.end())
        json += ",\"newest\":" + ReadingJson(newest->second, name, m.Config->Labels);
      json += "}";
    }
    json += "]}";
  }
  return json + "]}";
}

std::string TPageState::MetricsText() const {
  std::lock_guard<std::mutex> lock(Lock);
  std::string text;
  Family(text, "orvane_logger_up", "gauge", "Whether the logger runs.");
  text += "orvane_logger_up 1\n";
  if (const auto mqtt = Outputs.find("mqtt"); mqtt != Outputs.end()) {
    Family(text, "orvane_logger_mqtt_connected", "gauge", "Whether the logger is connected to its MQTT broker.");
    text += "orvane_logger_mqtt_connected " + std::string(mqtt->second.Connected ? "1" : "0") + "\n";
  }
  Family(text, "orvane_logger_output_connected", "gauge",
         "Whether the output's last try to deliver went through, by output.");
  for (const auto &[name, state] : Outputs)
    text += "orvane_logger_output_connected{output=\"" + Label(name) + "\"} " + (state.Connected ? "1" : "0") + "\n";
  Family(text, "orvane_logger_output_backlog_readings", "gauge", "Readings stored and not yet delivered, by output.");
  for (const auto &[name, state] : Outputs)
    text += "orvane_logger_output_backlog_readings{output=\"" + Label(name) + "\"} " + std::to_string(state.Backlog) +
            "\n";
  Family(text, "orvane_logger_clock_steps_total", "counter",
         "Times the system clock was set since the logger started, found by the steady clock.");
  text += "orvane_logger_clock_steps_total " + std::to_string(ClockSteps) + "\n";
  Family(text, "orvane_logger_meter_up", "gauge", "Whether the meter answers.");
  // Only Online gives 1; any other status, or none so far, gives 0.
  for (const auto &[name, m] : Meters)
    text += "orvane_logger_meter_up{meter=\"" + Label(name) + "\"} " + (m.Status == TMeterStatus::Online ? "1" : "0") +
            "\n";
  Family(text, "orvane_logger_poll_failures_total", "counter",
         "Polls since the logger started that found the meter silent or its port missing.");
  for (const auto &[name, m] : Meters)
    text += "orvane_logger_poll_failures_total{meter=\"" + Label(name) + "\"} " + std::to_string(m.FailedPolls) + "\n";
  Family(text, "orvane_logger_readings_total", "counter",
         "Readings taken and stored since the logger started, by meter, request and state.");
  for (const auto &[name, m] : Meters)
    for (const auto &[which, count] : m.Taken)
      text += "orvane_logger_readings_total{meter=\"" + Label(name) + "\",request=\"" +
              Label(RequestName(which.first)) + "\",state=\"" + Label(StateName(which.second)) + "\"} " +
              std::to_string(count) + "\n";
  Family(text, "orvane_logger_reading_value", "gauge",
         "The newest reading's last value, by meter and request, in the unit its meter is set up with.");
  // The text format wants the samples of one metric together. One loop serves two metrics, so the
  // timestamps gather here and follow their own header at the end.
  std::string times;
  for (const auto &[name, m] : Meters)
    for (const auto &[request, reading] : m.Newest) {
      const std::string labels = "{meter=\"" + Label(name) + "\",request=\"" + Label(RequestName(request)) + "\"}";
      // The value's text is passed on as it is, so an empty reading or one whose last value is not
      // a number is left out. Its timestamp may still appear.
      if (!reading.Values.empty() && IsJsonNumber(reading.Values.back()))
        text += "orvane_logger_reading_value" + labels + " " + reading.Values.back() + "\n";
      if (const auto seconds = KeySeconds(reading.Key))
        times += "orvane_logger_reading_timestamp_seconds" + labels + " " + Number(*seconds) + "\n";
    }
  Family(text, "orvane_logger_reading_timestamp_seconds", "gauge",
         "When the newest reading was requested, by meter and request, in seconds since 1970.");
  return text + times;
}

void TPageState::Event(const std::string &kind, const std::string &data) {
  Events.push_back("event: " + kind + "\ndata: " + data + "\n\n");
  // The number of an event is not stored with it: the last in the deque is LastEvent and the
  // others count back from there. Dropping from the front and raising LastEvent by one per event
  // keep that true.
  if (Events.size() > KeptEvents)
    Events.pop_front();
  ++LastEvent;
  Changed.notify_all();
}

std::string TPageState::EventsAfter(std::uint64_t &after, std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(Lock);
  // The lock is released while waiting. The condition is tested again at each wake-up, so a chance
  // one does not end the wait; after a timeout without events the text is empty.
  Changed.wait_for(lock, wait, [&] { return LastEvent > after || IsClosed; });
  std::string text;
  if (LastEvent > after) {
    // With LastEvent 600 and 512 events kept, the oldest is 89. A reader at 88 misses nothing and
    // gets 89 to 600; one at 50 lost 51 to 88, so it gets a resync first and then the same events.
    const std::uint64_t oldest = LastEvent - Events.size() + 1;
    if (after + 1 < oldest)
      text = "event: resync\ndata: {}\n\n"; // some went by unseen
    for (std::uint64_t n = std::max(after + 1, oldest); n <= LastEvent; ++n)
      text += Events[static_cast<std::size_t>(n - oldest)];
    after = LastEvent;
  }
  return text;
}

// A new stream starts from this number, so it is sent only what changes from then on.
std::uint64_t TPageState::NewestEvent() const {
  std::lock_guard<std::mutex> lock(Lock);
  return LastEvent;
}

void TPageState::Close() {
  std::lock_guard<std::mutex> lock(Lock);
  // Set under the lock, so a reader cannot test the condition, miss the change and then sleep
  // through the wake-up. From here on EventsAfter returns without waiting.
  IsClosed = true;
  Changed.notify_all();
}

bool TPageState::Closed() const {
  std::lock_guard<std::mutex> lock(Lock);
  return IsClosed;
}

} // namespace orvane
