#include "port/PortMap.h"

#include "meter/IntConvert.h"
#include "settings/IniFile.h"
#include "settings/WorkDir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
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

TPortMap TPortMap::FromSystem(const TSystemPaths &) {
  std::map<int, std::string> direct;
  for (int n = 1; n <= 255; ++n)
    direct[n] = "\\\\.\\COM" + std::to_string(n);
  TPortMap map(direct, {});
  for (const auto &device : SerialDevices()) {
    const std::string name = device.Path.substr(4);
    const int n = name.starts_with("COM") ? StrToIntDef(std::string_view(name).substr(3), 0) : 0;
    if (n > 0)
      map.Ports[n] = device;
  }
  return map;
}
#else
TPortMap TPortMap::FromSystem(const TSystemPaths &paths) { return TPortMap(ExplicitPorts(paths), SerialDevices()); }

namespace {

std::string FirstLine(const std::filesystem::path &file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

} // namespace

// Every tty the kernel backs with a device (serial ports, USB adapters) has a
// "device" link in sysfs; virtual consoles and pseudo-terminals have none.
// Reading sysfs directly costs a few small files, where a full device
// database walk costs tens of milliseconds at start-up.
std::vector<TSerialDevice> SerialDevices(const std::string &sysClassTty, const std::string &devDir) {
  std::vector<TSerialDevice> devices;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(sysClassTty, error)) {
    const auto device = entry.path() / "device";
    if (!std::filesystem::exists(device, error))
      continue;
    TSerialDevice found{devDir + "/" + entry.path().filename().string(), "", ""};
    // A USB adapter names itself a level or two above its tty.
    auto dir = std::filesystem::canonical(device, error);
    for (int up = 0; up < 3 && !error && !dir.empty(); ++up, dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "product", error)) {
        found.Description = FirstLine(dir / "product");
        found.Manufacturer = FirstLine(dir / "manufacturer");
        break;
      }
    }
    devices.push_back(std::move(found));
  }
  return devices;
}
#endif

std::map<int, std::string> TPortMap::ExplicitPorts(const TSystemPaths &paths) {
  std::map<int, std::string> explicitPaths;
  if (const auto config = FindMachineConfig(paths)) {
    const TIniFile file(*config);
    for (int n = 1; n <= 50; ++n) {
      const std::string path = file.ReadString("Ports", "COM" + std::to_string(n), "");
      if (!path.empty())
        explicitPaths[n] = path;
    }
  }
  return explicitPaths;
}

int GetPortNum(const std::string &text) {
  if (text.size() < 4)
    return 0;
  return StrToIntDef(std::string_view(text).substr(3), 0);
}

bool IsPortAvailable(const TPortMap &map, int number) {
  const auto device = map.Device(number);
  if (number == 0 || !device)
    return false;
#ifdef _WIN32
  // Opened exclusively and shut at once; held by another program, it is refused.
  const HANDLE handle = ::CreateFileA(device->Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return true;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED;
#else
  // A plain non-blocking open: it neither waits for carrier nor touches the line settings.
  const int fd = ::open(device->Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::filesystem::is_character_file(device->Path);
  }
  return errno == EBUSY || errno == EACCES || errno == EPERM;
#endif
}

std::vector<int> PresentPorts(const TPortMap &map) {
  std::vector<int> present;
  for (int n = 1; n <= 50; ++n)
    if (IsPortAvailable(map, n))
      present.push_back(n);
  return present;
}

} // namespace orvane
