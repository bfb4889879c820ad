#include "port/PortError.h"

#include "port/PortMap.h"

namespace orvane {

std::string PortProblemText(const TPortError &error, const std::string &portAsNamed) {
  // "COM3 (/dev/ttyUSB0)", or the path alone when the user named the device.
  const std::string port =
      IsDevicePath(portAsNamed) || error.Device.empty() ? portAsNamed : portAsNamed + " (" + error.Device + ")";
  switch (error.Fault) {
  case TPortFault::NoSuchPort:
    return "there is no " + portAsNamed +
           " on this machine: check that the meter's adapter is plugged in; orvane-read --list-ports lists the ports "
           "there are";
  case TPortFault::NoDevice:
    return port + " is not there: check that the meter's adapter is plugged in";
  case TPortFault::Busy:
    return port + " is in use by another program: close that program, or give this meter a port of its own";
  case TPortFault::NoAccess:
    return port + " may not be opened by this user: " + error.Reason;
  default:
    return port + " cannot be opened: " + error.Reason;
  }
}

} // namespace orvane
