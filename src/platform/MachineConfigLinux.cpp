#include "platform/MachineConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane {

namespace {
std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}
} // namespace

TSystemPaths TSystemPaths::FromEnvironment() {
  TSystemPaths paths{Env("XDG_CONFIG_DIRS"), Env("HOME"), std::nullopt};
  if (const char *list = std::getenv("ORVANE_SERIAL_DEVICES"))
    paths.SerialDeviceList = list;
  return paths;
}

std::vector<std::string> SplitDeviceList(const std::string &list) {
  std::vector<std::string> devices;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ':');)
    if (!item.empty())
      devices.push_back(item);
  return devices;
}

// The machine-wide registry key becomes, here, a read-only configuration file
// in the XDG system configuration folders, where Qt's system-scope settings
// for the same organisation and application live.
std::optional<std::string> FindMachineConfig(const TSystemPaths &paths) {
  const std::string dirs = paths.ConfigDirs.empty() ? "/etc/xdg" : paths.ConfigDirs;
  std::istringstream list(dirs);
  std::string dir;
  while (std::getline(list, dir, ':')) {
    if (dir.empty())
      continue;
    const std::string file = dir + "/" + std::string(OrganisationName) + "/" + std::string(ApplicationKey) + ".conf";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error) && std::ifstream(file).is_open())
      return file;
  }
  return std::nullopt;
}

std::string DefaultWorkDir(const TSystemPaths &paths) { return paths.Home + "/" + std::string(OrganisationName); }

std::optional<std::string> RegistryWorkDir() { return std::nullopt; }

std::string LoggerDataFolder() { return "/etc/orvanekvx/"; }

std::string DefaultLoggerConfig() { return LoggerDataFolder() + "logger.conf"; }

} // namespace orvane
