#include "port/PortMap.h"

#include "settings/IniFile.h"
#include "text/AsciiText.h"
#include "text/IntConvert.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <tuple>

namespace orvane {

namespace {

// Sort key: kind rank, then the trailing number, then the whole name.
std::tuple<int, long, std::string> DeviceOrder(const std::string &path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
    --digits;
  const std::string stem = name.substr(0, digits);
  const long number = digits < name.size() ? std::stol(name.substr(digits, 9)) : -1;
  const int rank = stem == "ttyS" ? 0 : stem == "ttyUSB" ? 1 : stem == "ttyACM" ? 2 : 3;
  return {rank, number, name};
}

std::string Canonical(const std::string &path) {
  std::error_code error;
  const auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical.string();
}

} // namespace

TPortMap::TPortMap(std::map<int, std::string> explicitPaths, std::vector<TSerialDevice> present) {
  std::set<std::string> taken;
  for (const auto &[number, path] : explicitPaths) {
    TSerialDevice device{path, "", ""};
    // Describe an explicitly mapped device when the system lists it too.
    for (const auto &known : present)
      if (Canonical(known.Path) == Canonical(path))
        device = {path, known.Description, known.Manufacturer};
    Ports[number] = device;
    taken.insert(Canonical(path));
  }
  std::stable_sort(present.begin(), present.end(),
                   [](const auto &a, const auto &b) { return DeviceOrder(a.Path) < DeviceOrder(b.Path); });
  int number = 1;
  for (const auto &device : present) {
    if (taken.count(Canonical(device.Path)))
      continue;
    while (Ports.count(number))
      ++number;
    Ports[number] = device;
  }
}

std::optional<TSerialDevice> TPortMap::Device(int number) const {
  const auto found = Ports.find(number);
  if (found == Ports.end())
    return std::nullopt;
  return found->second;
}

TPortMap TPortMap::FromSystem(const TSystemPaths &paths) {
  if (paths.SerialDeviceList)
    return FromDeviceList(ExplicitPorts(paths), SplitDeviceList(*paths.SerialDeviceList));
  // Where the system numbers the ports itself, its numbers stand.
  auto numbered = SystemNumberedPorts();
  TPortMap map(ExplicitPorts(paths), numbered.empty() ? SerialDevices() : std::vector<TSerialDevice>{});
  for (auto &[number, device] : numbered)
    map.Ports[number] = std::move(device);
  return map;
}

TPortMap TPortMap::FromDeviceList(std::map<int, std::string> explicitPaths, const std::vector<std::string> &devices) {
  // A COM name ("COM5", or "\\.\COM5") keeps the number the system gives
  // it; a device path takes the next number free, as the system's do.
  constexpr std::string_view DevicePrefix = R"(\\.\)";
  std::vector<TSerialDevice> present;
  std::map<int, std::string> numbered;
  for (const auto &device : devices) {
    const std::string name = device.starts_with(DevicePrefix) ? device.substr(DevicePrefix.size()) : device;
    const int number = GetPortNum(name);
    if (name.size() > 3 && SameTextAscii(name.substr(0, 3), "COM") && number > 0)
      numbered[number] = std::string(DevicePrefix) + ComName(number);
    else
      present.push_back({device, "", ""});
  }
  TPortMap map(std::move(explicitPaths), present);
  for (const auto &[number, path] : numbered)
    map.Ports[number] = {path, "", ""};
  return map;
}

std::map<int, std::string> TPortMap::ExplicitPorts(const TSystemPaths &paths) {
  std::map<int, std::string> explicitPaths;
  if (const auto config = FindMachineConfig(paths)) {
    const TIniFile file(*config);
    for (int n = 1; n <= MaxListedPort; ++n) {
      const std::string path = file.ReadString("Ports", ComName(n), "");
      if (!path.empty())
        explicitPaths[n] = path;
    }
  }
  return explicitPaths;
}

bool IsDevicePath(const std::string &port) { return port.find_first_of("/\\") != std::string::npos; }

TPortChoice ChoosePort(const std::string &port, const TSystemPaths &paths) {
  if (IsDevicePath(port))
    return {TPortMap({{1, port}}, {}), 1};
  return {TPortMap::FromSystem(paths), GetPortNum(port)};
}

int GetPortNum(const std::string &text) {
  if (text.size() < 4)
    return 0;
  return StrToIntDef(std::string_view(text).substr(3), 0);
}

std::string ComName(int number) { return "COM" + std::to_string(number); }

int CheckedComNumber(int number) {
  if (number < 0 || number > 65535)
    throw std::runtime_error("Range check error");
  return number;
}

bool IsPortAvailable(const TPortMap &map, int number) {
  const auto device = map.Device(number);
  return number != 0 && device && DeviceIsPresent(device->Path);
}

std::vector<int> PresentPorts(const TPortMap &map) {
  std::vector<int> present;
  for (int n = 1; n <= MaxListedPort; ++n)
    if (IsPortAvailable(map, n))
      present.push_back(n);
  return present;
}

} // namespace orvane
