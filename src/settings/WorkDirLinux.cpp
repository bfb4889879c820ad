// The machine-wide key of the Windows tool becomes, here, a read-only
// configuration file in the XDG system configuration folders, where Qt's
// system-scope settings for the same organisation and application live.
#include "settings/IniFile.h"
#include "settings/WorkDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane {

namespace {
const char *const Organisation = "Orvane Didavodozid";

std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}
} // namespace

TSystemPaths TSystemPaths::FromEnvironment() { return {Env("XDG_CONFIG_DIRS"), Env("HOME")}; }

std::optional<std::string> FindMachineConfig(const TSystemPaths &paths) {
  const std::string dirs = paths.ConfigDirs.empty() ? "/etc/xdg" : paths.ConfigDirs;
  std::istringstream list(dirs);
  std::string dir;
  while (std::getline(list, dir, ':')) {
    if (dir.empty())
      continue;
    const std::string file = dir + "/" + Organisation + "/" + GetAppKey() + ".conf";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error) && std::ifstream(file).is_open())
      return file;
  }
  return std::nullopt;
}

std::string GetWorkDir(const TSystemPaths &paths) {
  if (const auto config = FindMachineConfig(paths))
    return TIniFile(*config).ReadString("General", "WorkDir", "");
  return paths.Home + "/" + Organisation;
}

} // namespace orvane
