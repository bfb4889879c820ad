#pragma once

#include "settings/IniFile.h"
#include "settings/WorkDir.h"

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// Where a problem that does not stop the work is told; the window shows it in its "Error" box.
using TReport = std::function<void(const std::string &message)>;

// Creates a folder with its missing parents; tells "Could not create: <dir>"
// when that fails, and returns whether the folder is there.
bool ForceFolder(const std::string &dir, const TReport &report);

// A window's position (its frame's top left) and size.
struct TPlacement {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// A placement as stored; what was never stored, or is no number, is missing.
struct TStoredPlacement {
  std::optional<int> Left, Top, Width, Height;
};

// What the settings file keeps of the main window: its outer placement and the last port.
struct TMainWindowSettings {
  TStoredPlacement Placement;
  std::string LastPortUsed = "No Ports Available";
};

// The windows' placement and the last port, kept in IniDir/OrvaneKVX.ini.
class TWindowSettings {
public:
  explicit TWindowSettings(TFolders folders);

  // The file is held from here to SaveSettings.
  TMainWindowSettings LoadSettings();
  // Makes the settings folder first, telling `report` when it cannot; throws
  // "Unable to write to <file>" when the file cannot be written.
  void SaveSettings(const TPlacement &outer, const std::string &lastPortUsed, const TReport &report);

  // The chart window's, in a section of its own; its size is that of its contents.
  TStoredPlacement ChartPlacement() const;
  // Throws "Unable to write to <file>" when the file cannot be written.
  void SaveChartPlacement(const TPlacement &placement);

  std::string SettingsFileName() const;

private:
  TFolders Dirs;
  std::optional<TIniFile> Settings;
};

} // namespace orvane
