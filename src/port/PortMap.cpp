#include "port/PortMap.h"

#include "meter/IntConvert.h"
#include "settings/IniFile.h"
#include "settings/WorkDir.h"

#ifdef _WIN32
#include <QSerialPortInfo>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#ifdef _WIN32
#include <QSerialPort>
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

TPortMap TPortMap::FromSystem(const TSystemPaths &paths) {
#ifdef _WIN32
  (void)paths;
  std::map<int, std::string> direct;
  std::vector<TSerialDevice> none;
  for (int n = 1; n <= 255; ++n)
    direct[n] = "\\\\.\\COM" + std::to_string(n);
  TPortMap map(direct, none);
  for (const auto &info : QSerialPortInfo::availablePorts()) {
    const int n = info.portName().mid(3).toInt();
    if (info.portName().startsWith("COM") && n > 0)
      map.Ports[n] = {"\\\\.\\" + info.portName().toStdString(), info.description().toStdString(),
                      info.manufacturer().toStdString()};
  }
  return map;
#else
  return TPortMap(ExplicitPorts(paths), SerialDevices());
#endif
}

#ifndef _WIN32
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
  QSerialPort port(QString::fromStdString(device->Path));
  if (port.open(QIODevice::ReadWrite)) {
    port.close();
    return true;
  }
  return port.error() == QSerialPort::PermissionError;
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
