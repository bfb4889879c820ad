#pragma once

#include <functional>

namespace orvane {

// Calls stop, on a thread of its own, when the system asks the program to end:
// SIGTERM or SIGINT on Linux, a console's close or Ctrl+C on Windows; and
// reload, when given, when it asks the program to read its configuration
// again: SIGHUP on Linux. Call it before any other thread starts, so that they
// leave those signals to it.
void OnStopRequest(std::function<void()> stop, std::function<void()> reload = {});

} // namespace orvane
