#include "platform/StopRequest.h"

#include <windows.h>

namespace orvane {

namespace {
std::function<void()> *Stop = nullptr; // the console handler takes no context
BOOL WINAPI ConsoleEvent(DWORD) {
  if (Stop)
    (*Stop)();
  return TRUE;
}
} // namespace

void OnStopRequest(std::function<void()> stop, std::function<void()>) {
  Stop = new std::function<void()>(std::move(stop)); // lives as long as the program
  ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
}

} // namespace orvane
