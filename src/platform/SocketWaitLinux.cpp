#include "platform/SocketWait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>

namespace orvane {

bool WaitForSocket(int socket, bool forWriting, int milliseconds) {
  if (socket < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 10)));
    return true;
  }
  pollfd entry{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  int ready;
  do
    ready = poll(&entry, 1, milliseconds);
  while (ready < 0 && errno == EINTR);
  return ready != 0;
}

} // namespace orvane
