#pragma once

#include <functional>

namespace orvane {

// Calls stop, on a thread of its own, when the system asks the program to end:
// SIGTERM or SIGINT on Linux, a console's close or Ctrl+C on Windows. Call it
// before any other thread starts, so that they leave those signals to it.
void OnStopRequest(std::function<void()> stop);

} // namespace orvane
