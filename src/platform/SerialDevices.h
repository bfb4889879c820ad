#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvane {

// A serial device the system offers.
struct TSerialDevice {
  std::string Path;         // e.g. /dev/ttyUSB0
  std::string Description;  // adapter description, may be empty
  std::string Manufacturer; // may be empty
};

// The ports the system numbers itself: on Windows COM1 to COM255 as
// \\.\COMn, those present described from the registry's device map. None on
// Linux, where the tool numbers the devices.
std::map<int, TSerialDevice> SystemNumberedPorts();

#ifdef _WIN32
// The serial ports present, from the registry's device map.
std::vector<TSerialDevice> SerialDevices();
#else
// The serial devices the kernel offers, from sysfs.
std::vector<TSerialDevice> SerialDevices(const std::string &sysClassTty = "/sys/class/tty",
                                         const std::string &devDir = "/dev");
#endif

// Whether the device is there to be opened: it opens, or is held by another
// program, or exists but this user may not open it.
bool DeviceIsPresent(const std::string &path);

// The system's reason when this user may not open the device, with how to get
// access; empty when access is not the problem.
std::string NoAccessReason(const std::string &path);

} // namespace orvane
