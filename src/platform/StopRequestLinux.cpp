#include "platform/StopRequest.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace orvane {

void OnStopRequest(std::function<void()> stop) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked here, and so in every thread started later: only the waiter takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, stop = std::move(stop)] {
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) == 0)
        stop();
    }
  }).detach();
}

} // namespace orvane
