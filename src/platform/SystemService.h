#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// The logger as the system's service. On Linux the package's systemd unit
// runs it and these are not used (they say so); on Windows the service
// control manager starts it, and the Event Log takes its lines.

struct TServiceSetup {
  std::string Name;        // as the service manager knows it: "OrvaneLogger"
  std::string DisplayName; // as Services shows it
  std::string Description;
  std::string Arguments;  // on the program's command line when the service manager starts it
  std::string DataFolder; // its own: the service's account may change things here, and nowhere else of ours
  std::string WritableFolder; // within it, where it writes (its readings)
};

// Registers the program as a service that starts with the system, stopped
// for now, running under an account of its own that may write only in its
// data folder, and as a source of the system's log. Throws with the
// system's reason when it cannot.
void InstallService(const TServiceSetup &setup);
// Stops the service, if it runs, and takes it off the system; its data stay.
void RemoveService(const std::string &name);

// What the service manager asks of a running service, handed to what the
// service set up to do it; a stop asked before that is done then.
class TServiceRequests {
public:
  void Handle(std::function<void()> stop, std::function<void()> reload) {
    std::unique_lock<std::mutex> lock(Lock);
    OnStop = std::move(stop);
    OnReload = std::move(reload);
    if (StopAsked)
      Call(lock, OnStop);
  }
  void Stop() {
    std::unique_lock<std::mutex> lock(Lock);
    StopAsked = true;
    Call(lock, OnStop);
  }
  void Reload() {
    std::unique_lock<std::mutex> lock(Lock);
    Call(lock, OnReload);
  }

private:
  static void Call(std::unique_lock<std::mutex> &lock, std::function<void()> call) {
    lock.unlock();
    if (call)
      call();
  }
  std::mutex Lock;
  std::function<void()> OnStop, OnReload;
  bool StopAsked = false;
};
// When the service manager started the program: runs body as the service
// (body sets what a stop or a reload does) and returns its exit status;
// throws when the program was not started by the service manager.
int RunAsService(const std::string &name, const std::function<int(TServiceRequests &)> &body);

// The system's log, as the service's: its source opened once. On Linux the
// journal takes the service's standard error instead, and this writes nothing.
class TSystemLog {
public:
  enum class TType { Error, Warning, Information };
  explicit TSystemLog(const std::string &name);
  ~TSystemLog();
  TSystemLog(const TSystemLog &) = delete;
  TSystemLog &operator=(const TSystemLog &) = delete;
  void Write(TType type, const std::string &line);

private:
  void *Source = nullptr;
};

} // namespace orvane
