#include "platform/SerialDevices.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::map<int, TSerialDevice> SystemNumberedPorts() { return {}; }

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

bool DeviceIsPresent(const std::string &path) {
  // A plain non-blocking open: it neither waits for carrier nor touches the line settings.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::filesystem::is_character_file(path);
  }
  return errno == EBUSY || errno == EACCES || errno == EPERM;
}

std::string NoAccessReason(const std::string &path) {
  if (::access(path.c_str(), R_OK | W_OK) == 0)
    return {};
  const int error = errno;
  if (error != EACCES && error != EPERM)
    return {};
  std::string message = std::strerror(error);
  std::string groupName = "dialout";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    if (const struct group *owner = ::getgrgid(info.st_gid))
      groupName = owner->gr_name;
  return message + ": " + path + ". To use this port, add your user to the group \"" + groupName +
         "\" (sudo usermod -aG " + groupName + " $USER) and log in again";
}

} // namespace orvane
