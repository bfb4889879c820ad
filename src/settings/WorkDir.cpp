#include "settings/WorkDir.h"

namespace orvane {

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

} // namespace orvane
