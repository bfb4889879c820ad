#include "logger/Logger.h"

#include "logger/outputs/Outputs.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace orvane {

TLogger::TLogger(TLoggerConfig config, TSecrets secrets, std::string chartJsFile, TLog log, QObject *parent)
    : QObject(parent), Running(std::move(config)), Secrets(std::move(secrets)), ChartJsFile(std::move(chartJsFile)),
      Log(log), Store(Running.StoreFolder, log), ClockWatch(std::chrono::system_clock::now(), SteadyNow()) {
  for (const auto &meter : Running.Meters)
    MeterConfigs[meter.Name] = std::make_shared<const TMeterConfig>(meter);
}

TLogger::~TLogger() {
  // Before the outputs they tell.
  Pollers.clear();
  Departing.clear();
}

TMeterList TLogger::Meters() const {
  TMeterList meters;
  for (const auto &[name, meter] : MeterConfigs)
    meters.push_back(meter);
  return meters;
}

std::string TLogger::SecretOf(const std::string &output) const {
  const auto found = Secrets.find(output);
  return found == Secrets.end() ? std::string() : found->second;
}

void TLogger::StartOutput(const TConfiguredOutput &configured) {
  const auto &makers = OutputMakers();
  const auto maker = std::find_if(makers.begin(), makers.end(), [&](const auto &m) { return m.Name == configured.Name; });
  if (maker == makers.end())
    throw std::runtime_error("[" + configured.Name + "] is given, but this orvane-logger was built without it");
  // What a replaced output still reports while it leaves is not this one's.
  auto current = std::make_shared<bool>(true);
  TOutputServices services{Store, Log, SecretOf(configured.Name), ChartJsFile,
                           [this, current, name = configured.Name](const TOutputState &state) {
                             if (*current)
                               Reported(name, state);
                           }};
  auto output = maker->Make(*configured.Config, services);
  output->SetMeters(Meters());
  for (const auto &[name, state] : States)
    output->OutputState(name, state);
  output->Start();
  Outputs.Add(output.get());
  RunningOutputs.push_back({configured.Name, configured.Config, services.Secret, std::move(output), current});
  // In the table's order, whatever order they came in.
  const auto rank = [&](const TRunningOutput &o) {
    return std::find_if(makers.begin(), makers.end(), [&](const auto &m) { return m.Name == o.Name; }) - makers.begin();
  };
  std::stable_sort(RunningOutputs.begin(), RunningOutputs.end(),
                   [&](const auto &x, const auto &y) { return rank(x) < rank(y); });
}

void TLogger::Reported(const std::string &name, const TOutputState &state) {
  States[name] = state;
  Outputs.Tell([&](IReadingOutput &output) { output.OutputState(name, state); });
}

void TLogger::RetireOutput(std::size_t index, std::function<void()> then) {
  TRunningOutput leaving = std::move(RunningOutputs[index]);
  RunningOutputs.erase(RunningOutputs.begin() + static_cast<std::ptrdiff_t>(index));
  *leaving.Current = false;
  IReadingOutput *output = leaving.Output.get();
  Outputs.Remove(output);
  OutputsGone.push_back(std::move(leaving.Output));
  ++OutputsLeaving;
  output->Stop([this, output, then = std::move(then)] {
    // It is still on its way out of this call: it goes from the event loop.
    QTimer::singleShot(0, this,
                       [this, output] { std::erase_if(OutputsGone, [&](auto &o) { return o.get() == output; }); });
    --OutputsLeaving;
    then();
    MaybeStopped();
  });
}

void TLogger::StartPoller(const std::shared_ptr<const TMeterConfig> &meter) {
  auto &poller = Pollers[meter->Name] = std::make_unique<TMeterPoller>(meter, Store, Outputs, Log);
  poller->OnWake = [this] { LookAtClock(); };
  poller->Start();
}

void TLogger::LookAtClock() {
  const auto step = ClockWatch.Look(std::chrono::system_clock::now(), SteadyNow());
  if (!step)
    return;
  Log.Warning(ClockStepText(*step));
  for (const auto &[name, poller] : Pollers)
    poller->ClockStepped();
  Outputs.Tell([&](IReadingOutput &output) { output.ClockStepped(*step, ClockWatch.Steps()); });
}

void TLogger::Retire(const std::string &name, std::function<void()> then) {
  const auto found = Pollers.find(name);
  if (found == Pollers.end())
    return then();
  TMeterPoller *poller = found->second.get();
  Departing.push_back(std::move(found->second));
  Pollers.erase(found);
  Leaving.insert(name);
  poller->Stop([this, poller, name, then = std::move(then)] {
    // It is still on its way out of this call: it goes from the event loop.
    QTimer::singleShot(0, this,
                       [this, poller] { std::erase_if(Departing, [&](auto &p) { return p.get() == poller; }); });
    Leaving.erase(name);
    then();
    StopOutputs(); // a stop waits for every poller that is leaving
  });
}

void TLogger::Start() {
  for (const auto &output : Running.Outputs)
    StartOutput(output);
  for (const auto &[name, meter] : MeterConfigs)
    StartPoller(meter);
}

void TLogger::Reload(TLoggerConfig config, TSecrets secrets) {
  if (config.StoreFolder != Running.StoreFolder)
    throw std::runtime_error("[store] folder changes only with a restart");
  // The outputs made anew: their section or their secret changed, or they came or went.
  std::string anew;
  for (const auto &kind : OutputMakers()) {
    const std::string name(kind.Name);
    const auto was = std::find_if(Running.Outputs.begin(), Running.Outputs.end(), [&](auto &o) { return o.Name == name; });
    const auto now = std::find_if(config.Outputs.begin(), config.Outputs.end(), [&](auto &o) { return o.Name == name; });
    const bool given = now != config.Outputs.end(), before = was != Running.Outputs.end();
    if (given != before || (given && (!now->Config->Same(*was->Config) || SecretOf(name) != (secrets.count(name) ? secrets.at(name) : ""))))
      anew += (anew.empty() ? "" : ", ") + name;
  }
  Running = std::move(config);
  Secrets = std::move(secrets);

  std::map<std::string, std::shared_ptr<const TMeterConfig>> next;
  std::vector<std::string> leaving; // meters gone or changed
  int added = 0, changed = 0;
  for (const auto &meter : Running.Meters) {
    const auto old = MeterConfigs.find(meter.Name);
    if (old != MeterConfigs.end() && old->second->SameSetup(meter)) {
      next[meter.Name] = old->second; // kept as it runs
      continue;
    }
    next[meter.Name] = std::make_shared<const TMeterConfig>(meter);
    if (old == MeterConfigs.end()) {
      ++added;
    } else {
      ++changed;
      leaving.push_back(meter.Name);
    }
  }
  for (const auto &[name, meter] : MeterConfigs)
    if (!next.count(name))
      leaving.push_back(name);
  const std::size_t removed = leaving.size() - static_cast<std::size_t>(changed);
  MeterConfigs = std::move(next);
  Log("configuration reloaded: " + std::to_string(added) + " meter(s) added, " + std::to_string(removed) +
      " removed, " + std::to_string(changed) + " changed" + (anew.empty() ? "" : "; made anew: " + anew));

  // The pollers of meters gone or changed finish the reading under way
  // first, so the outputs still send it; then the outputs take the new
  // configuration, and the new pollers start on ports that are free.
  auto left = std::make_shared<std::size_t>(leaving.size() + 1);
  const auto oneLeft = [this, left] {
    if (--*left == 0)
      ApplyReload();
  };
  for (const auto &name : leaving)
    Retire(name, oneLeft);
  oneLeft();
}

void TLogger::ApplyReload() {
  if (Stopping)
    return;
  const auto tryStart = [this](const TConfiguredOutput &output) {
    try {
      StartOutput(output);
    } catch (const std::exception &e) {
      Log.Error(std::string(e.what()) + "; the logger goes on without it");
    }
  };
  const auto wanted = [this](const std::string &name) -> const TConfiguredOutput * {
    for (const auto &output : Running.Outputs)
      if (output.Name == name)
        return &output;
    return nullptr;
  };
  // An output whose section or secret changed leaves first, cleanly: a
  // broker that met the same client id twice would drop the new one, and a
  // page's port must be free again; the new one starts once it has gone.
  std::set<std::string> running;
  for (std::size_t i = RunningOutputs.size(); i-- > 0;) {
    const TRunningOutput &output = RunningOutputs[i];
    running.insert(output.Name);
    const TConfiguredOutput *next = wanted(output.Name);
    if (next && next->Config->Same(*output.Config) && SecretOf(output.Name) == output.Secret) {
      output.Output->SetMeters(Meters());
    } else if (next) {
      RetireOutput(i, [this, tryStart, next = *next] {
        if (!Stopping)
          tryStart(next);
      });
    } else {
      RetireOutput(i, [this, name = output.Name] {
        States.erase(name);
        Outputs.Tell([&](IReadingOutput &o) { o.OutputState(name, std::nullopt); });
      });
    }
  }
  for (const auto &output : Running.Outputs)
    if (!running.count(output.Name))
      tryStart(output);
  for (const auto &[name, meter] : MeterConfigs)
    if (!Pollers.count(name) && !Leaving.count(name))
      StartPoller(meter);
}

void TLogger::Stop(std::function<void()> done) {
  if (std::exchange(Stopping, true))
    return;
  // The readings under way are stored first, so the outputs still send them;
  // the outputs stop once the last poller has finished, and not before every
  // poller has been told: one with nothing under way is done at once.
  std::vector<std::string> names;
  for (const auto &[name, poller] : Pollers)
    names.push_back(name);
  for (const auto &name : names)
    Retire(name, [] {});
  OnStopped = std::move(done);
  StopOutputs();
}

void TLogger::StopOutputs() {
  if (!Leaving.empty() || !OnStopped || OutputsStopping)
    return;
  // Each leaves cleanly, those a reload replaced too; then done.
  OutputsStopping = true;
  while (!RunningOutputs.empty())
    RetireOutput(RunningOutputs.size() - 1, [] {});
  MaybeStopped();
}

void TLogger::MaybeStopped() {
  if (OutputsStopping && OutputsLeaving == 0 && OnStopped)
    std::exchange(OnStopped, nullptr)();
}

} // namespace orvane
