/*
 * Finds the working folder and derives from it the settings and data folders and the settings
 * file's name.
 */
#include "settings/WorkDir.h"

#include "settings/IniFile.h"

namespace orvane {

std::string GetAppKey() { return std::string(ApplicationKey); }

std::string GetWorkDir(const TSystemPaths &paths) {
  if (auto recorded = RegistryWorkDir())
    return *recorded;
  // A file that is found settles the answer: without a WorkDir key the result is empty, not the
  // default.
  if (const auto config = FindMachineConfig(paths))
    return TIniFile(*config).ReadString("General", "WorkDir", "");
  return DefaultWorkDir(paths);
}

TFolders DeriveFolders(std::string workDir) {
  if (workDir.empty() || workDir.back() != PathSeparator)
    workDir += PathSeparator;
  TFolders folders;
  folders.IniDir = workDir + "Inifiles" + PathSeparator;
  folders.DataDir = workDir + "Data" + PathSeparator;
  // Moved last, as the lines above still read it.
  folders.WorkDir = std::move(workDir);
  return folders;
}

std::string SettingsFileName(const TFolders &folders) { return folders.IniDir + GetAppKey() + ".ini"; }

} // namespace orvane
