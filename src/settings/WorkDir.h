#pragma once

#include <optional>
#include <string>

namespace orvane {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Where the machine-wide configuration is looked for. On Linux: the XDG
// configuration folders and the user's home folder; Windows has the registry.
struct TSystemPaths {
  std::string ConfigDirs; // XDG_CONFIG_DIRS, colon-separated; empty means /etc/xdg
  std::string Home;

  static TSystemPaths FromEnvironment();
};

std::string GetAppKey();

// The machine-wide configuration file, if one is present and readable:
// <config dir>/Orvane Didavodozid/OrvaneKVX.conf. Never written.
std::optional<std::string> FindMachineConfig(const TSystemPaths &paths);

// The installer's working folder, without a trailing separator added. On
// Windows from the registry; throws "Invalid data type for 'WorkDir'" when the
// value is not a string.
std::string GetWorkDir(const TSystemPaths &paths);
// The working folder when none is recorded.
std::string DefaultWorkDir(const TSystemPaths &paths);

struct TFolders {
  std::string WorkDir, IniDir, DataDir; // each ends in PathSeparator
};

TFolders DeriveFolders(std::string workDir);

// The settings file: IniDir/OrvaneKVX.ini.
std::string SettingsFileName(const TFolders &folders);

} // namespace orvane
