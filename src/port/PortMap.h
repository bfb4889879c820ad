#pragma once

#include "platform/MachineConfig.h"
#include "platform/SerialDevices.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Port numbers (COMn) to devices. Explicit mappings come first; the numbers
// left over go, lowest first, to the devices present, ordered ttyS*, ttyUSB*,
// ttyACM*, then any other kind, each kind by its number.
class TPortMap {
public:
  TPortMap() = default;
  TPortMap(std::map<int, std::string> explicitPaths, std::vector<TSerialDevice> present);

  // The system's devices and the [Ports] section of the machine configuration;
  // only the devices of the paths' device list, when it has one.
  static TPortMap FromSystem(const TSystemPaths &paths);
  // The explicit mappings and the devices of such a list.
  static TPortMap FromDeviceList(std::map<int, std::string> explicitPaths, const std::vector<std::string> &devices);
  // [Ports] COM1..COM50 = device path, from the machine configuration.
  static std::map<int, std::string> ExplicitPorts(const TSystemPaths &paths);

  std::optional<TSerialDevice> Device(int number) const;
  const std::map<int, TSerialDevice> &Entries() const { return Ports; }

private:
  std::map<int, TSerialDevice> Ports;
};

// A port as a user names it: "COM3", numbered as in the window's list, or a
// device path, which becomes port 1 of a map of its own.
struct TPortChoice {
  TPortMap Map;
  int Number = 0;
};
TPortChoice ChoosePort(const std::string &port, const TSystemPaths &paths);
bool IsDevicePath(const std::string &port);

// The ports listed and looked for: COM1 to COM50.
inline constexpr int MaxListedPort = 50;

// A port's name as the port list shows it: "COM7".
std::string ComName(int number);

// The port number named by a port list text such as "COM7": the text from its
// fourth character converted to an integer, or 0 when that fails or the text
// is shorter. The first three characters are never examined.
int GetPortNum(const std::string &text);
// The number, or "Range check error" when it is no port number at all.
int CheckedComNumber(int number);

// Whether port n is there to be opened: the device opens, or is held by
// another program, or exists but this user may not open it. Number 0 never is.
bool IsPortAvailable(const TPortMap &map, int number);
// The numbers up to MaxListedPort that pass the availability test, in order.
std::vector<int> PresentPorts(const TPortMap &map);

} // namespace orvane
