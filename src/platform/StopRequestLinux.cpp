#include "platform/StopRequest.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace orvane {

void OnStopRequest(std::function<void()> stop, std::function<void()> reload) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  if (reload)
    sigaddset(&signals, SIGHUP);
  // Blocked here, and so in every thread started later: only the waiter takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, stop = std::move(stop), reload = std::move(reload)] {
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0)
        continue;
      if (signal == SIGHUP)
        reload();
      else
        stop();
    }
  }).detach();
}

} // namespace orvane
