#include "platform/SocketWait.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <winsock2.h>

namespace orvane {

bool WaitForSocket(int socket, bool forWriting, int milliseconds) {
  if (socket < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 10)));
    return true;
  }
  WSAPOLLFD entry{static_cast<SOCKET>(socket), static_cast<SHORT>(forWriting ? POLLWRNORM : POLLRDNORM), 0};
  return WSAPoll(&entry, 1, milliseconds) != 0;
}

} // namespace orvane
