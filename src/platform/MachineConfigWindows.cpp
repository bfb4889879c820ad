#include "platform/MachineConfig.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace orvane {

TSystemPaths TSystemPaths::FromEnvironment() {
  TSystemPaths paths;
  if (const char *list = std::getenv("ORVANE_SERIAL_DEVICES"))
    paths.SerialDeviceList = list;
  return paths;
}

std::vector<std::string> SplitDeviceList(const std::string &list) {
  std::vector<std::string> devices;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (end > start)
      devices.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return devices;
}

std::optional<std::string> FindMachineConfig(const TSystemPaths &) { return std::nullopt; }

std::string DefaultWorkDir(const TSystemPaths &) { return "c:\\" + std::string(OrganisationName); }

std::optional<std::string> RegistryWorkDir() {
  const std::string key = "SOFTWARE\\" + std::string(OrganisationName) + "\\" + std::string(ApplicationKey);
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
    return std::nullopt;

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

std::string LoggerDataFolder() {
  // The system's folder for programs' data, as the shell knows it: a
  // service's environment may name another.
  std::string base = "C:\\ProgramData";
  wchar_t *folder = nullptr;
  if (::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) {
    const int n = ::WideCharToMultiByte(CP_ACP, 0, folder, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      base.assign(static_cast<std::size_t>(n - 1), '\0');
      ::WideCharToMultiByte(CP_ACP, 0, folder, -1, base.data(), n, nullptr, nullptr);
    }
  }
  ::CoTaskMemFree(folder);
  return base + "\\" + std::string(OrganisationName) + "\\orvane-logger\\";
}

std::string DefaultLoggerConfig() { return LoggerDataFolder() + "logger.conf"; }

} // namespace orvane
