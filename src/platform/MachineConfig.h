#pragma once

#include "platform/ProductNames.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
inline constexpr std::string_view NativeLineEnding = "\r\n";
#else
inline constexpr char PathSeparator = '/';
inline constexpr std::string_view NativeLineEnding = "\n";
#endif


// Where the machine-wide configuration is looked for. On Linux: the XDG
// configuration folders and the user's home folder; Windows has the registry.
struct TSystemPaths {
  std::string ConfigDirs; // XDG_CONFIG_DIRS, colon-separated; empty means /etc/xdg
  std::string Home;
  // ORVANE_SERIAL_DEVICES, when set: the only serial devices the system is
  // taken to have, so nothing else is listed, tried or opened; separated by
  // ":" on Linux (device paths) and ";" on Windows (COM names). Empty: none.
  // For tests, and for machines with serial lines that must not be touched.
  std::optional<std::string> SerialDeviceList = std::nullopt;

  static TSystemPaths FromEnvironment();
};

// The devices of such a list, in its order.
std::vector<std::string> SplitDeviceList(const std::string &list);

// The machine-wide configuration file, if one is present and readable:
// <config dir>/<maker>/<program>.conf. Never written. Windows keeps
// this in the registry instead, so there it is never found.
std::optional<std::string> FindMachineConfig(const TSystemPaths &paths);

// The working folder when none is recorded.
std::string DefaultWorkDir(const TSystemPaths &paths);

// Where the logger keeps its configuration, with its separator: /etc/orvanekvx/
// on Linux (its readings go under /var/lib/orvanekvx); on Windows the
// maker's orvane-logger folder in %ProgramData%, where the system keeps a
// service's data, with its readings beside.
std::string LoggerDataFolder();
// The logger's configuration when none is named: logger.conf there.
std::string DefaultLoggerConfig();

// The working folder the installer wrote to the registry: nothing when the
// program's key is missing (always on Linux), an empty text when the key has
// no value. Throws "Invalid data type for 'WorkDir'" when the value is not a string.
std::optional<std::string> RegistryWorkDir();

} // namespace orvane
