#pragma once

#include "platform/MachineConfig.h"

#include <string>

namespace orvane {

std::string GetAppKey();

// The installer's working folder, without a trailing separator added: from
// the registry on Windows, the machine configuration's [General] WorkDir on
// Linux, else the default; throws "Invalid data type for 'WorkDir'" when the
// value is not a string.
std::string GetWorkDir(const TSystemPaths &paths);

struct TFolders {
  std::string WorkDir, IniDir, DataDir; // each ends in PathSeparator
};

TFolders DeriveFolders(std::string workDir);

// The settings file: IniDir/OrvaneKVX.ini.
std::string SettingsFileName(const TFolders &folders);

} // namespace orvane
