#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

// What kept a port from opening.
enum class TPortFault {
  NoSuchPort, // no device is numbered so
  NoDevice,   // the device it names is not there
  Busy,       // another program holds it
  NoAccess,   // this user may not open it
  Other,
};

// A port that could not be opened: what() is the window's text; the rest
// lets a program without a window say it in a person's words.
class TPortError : public std::runtime_error {
public:
  TPortError(const std::string &windowText, TPortFault fault, std::string device, std::string reason)
      : std::runtime_error(windowText), Fault(fault), Device(std::move(device)), Reason(std::move(reason)) {}
  TPortFault Fault;
  std::string Device; // empty for NoSuchPort
  std::string Reason; // the system's words; for NoAccess, what to do
};

// Which port, which device and what to check, for the port as its user named
// it ("COM3" or a device path).
std::string PortProblemText(const TPortError &error, const std::string &portAsNamed);

} // namespace orvane
