#include "platform/SerialDevices.h"

#include <windows.h>

namespace orvane {

// Windows names the ports itself: COMn is \\.\COMn. The ports present are
// listed in the registry, each beside its driver's device name.
std::vector<TSerialDevice> SerialDevices() {
  std::vector<TSerialDevice> devices;
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return devices;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[256];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    if (::RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    if (type != REG_SZ)
      continue;
    data[dataSize] = 0;
    devices.push_back({std::string("\\\\.\\") + reinterpret_cast<const char *>(data), name, ""});
  }
  ::RegCloseKey(key);
  return devices;
}

std::map<int, TSerialDevice> SystemNumberedPorts() {
  const std::string prefix = "\\\\.\\COM";
  std::map<int, TSerialDevice> ports;
  for (int n = 1; n <= 255; ++n)
    ports[n] = {prefix + std::to_string(n), "", ""};
  for (const auto &device : SerialDevices()) {
    if (!device.Path.starts_with(prefix))
      continue;
    const std::string digits = device.Path.substr(prefix.size());
    if (!digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos)
      if (const int n = std::stoi(digits); n > 0)
        ports[n] = device;
  }
  return ports;
}

bool DeviceIsPresent(const std::string &path) {
  // Opened exclusively and shut at once; held by another program, it is refused.
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return true;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

// Windows reports a port it refuses as held by another program.
std::string NoAccessReason(const std::string &) { return {}; }

} // namespace orvane
