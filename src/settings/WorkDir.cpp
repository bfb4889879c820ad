#include "settings/WorkDir.h"

#include "settings/IniFile.h"

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>
#else
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#endif

namespace orvane {

namespace {
const char *const Organisation = "Orvane Didavodozid";
}

std::string GetAppKey() { return "OrvaneKVX"; }

TFolders DeriveFolders(std::string workDir) {
  if (workDir.empty() || workDir.back() != PathSeparator)
    workDir += PathSeparator;
  TFolders folders;
  folders.IniDir = workDir + "Inifiles" + PathSeparator;
  folders.DataDir = workDir + "Data" + PathSeparator;
  folders.WorkDir = std::move(workDir);
  return folders;
}

std::string SettingsFileName(const TFolders &folders) { return folders.IniDir + GetAppKey() + ".ini"; }

#ifdef _WIN32

TSystemPaths TSystemPaths::FromEnvironment() { return {}; }

// Windows keeps the working folder in the registry, not in a file.
std::optional<std::string> FindMachineConfig(const TSystemPaths &) { return std::nullopt; }

std::string DefaultWorkDir(const TSystemPaths &) { return std::string("c:\\") + Organisation; }

std::string GetWorkDir(const TSystemPaths &paths) {
  const std::string key = std::string("SOFTWARE\\") + Organisation + "\\" + GetAppKey();
  HKEY handle = nullptr;
  LONG result = ERROR_ACCESS_DENIED;
  // Read only, asking for less each time the system refuses; the 32-bit view
  // is where the installer of a 32-bit program writes.
  for (REGSAM access : {static_cast<REGSAM>(KEY_READ), static_cast<REGSAM>(0x20009), static_cast<REGSAM>(0x0001)}) {
    result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, access | KEY_WOW64_32KEY, &handle);
    if (result != ERROR_ACCESS_DENIED)
      break;
  }
  if (result != ERROR_SUCCESS)
    return DefaultWorkDir(paths);

  DWORD type = 0, size = 0;
  result = ::RegQueryValueExA(handle, "WorkDir", nullptr, &type, nullptr, &size);
  std::string value;
  if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    value.resize(size);
    result = ::RegQueryValueExA(handle, "WorkDir", nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &size);
    value.resize(result == ERROR_SUCCESS ? std::min<std::size_t>(size, value.find('\0')) : 0);
  }
  ::RegCloseKey(handle);
  if (result == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
    throw std::runtime_error("Invalid data type for 'WorkDir'");
  // An expandable string is used as it stands; a missing value names no folder.
  return value;
}

#else

namespace {
std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}
} // namespace

TSystemPaths TSystemPaths::FromEnvironment() { return {Env("XDG_CONFIG_DIRS"), Env("HOME")}; }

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
    const std::string file = dir + "/" + Organisation + "/" + GetAppKey() + ".conf";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error) && std::ifstream(file).is_open())
      return file;
  }
  return std::nullopt;
}

std::string DefaultWorkDir(const TSystemPaths &paths) { return paths.Home + "/" + Organisation; }

std::string GetWorkDir(const TSystemPaths &paths) {
  if (const auto config = FindMachineConfig(paths))
    return TIniFile(*config).ReadString("General", "WorkDir", "");
  return DefaultWorkDir(paths);
}

#endif

} // namespace orvane
