#pragma once

#include "settings/IniFile.h"
#include "settings/WorkDir.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the settings need of the main window. Sizes are outer (frame) sizes.
class ISettingsWindow {
public:
  virtual ~ISettingsWindow() = default;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetWidth(int width) = 0;   // never below the minimum
  virtual void SetHeight(int height) = 0; // never below the minimum
  virtual void SetMinimumSize(int width, int height) = 0;
  virtual int ControlPanelWidth() const = 0;
  virtual int DockWidth() const = 0;
  virtual void SetDockLeft(int left) = 0;
  virtual std::vector<std::string> PortListItems() const = 0;
  virtual void SetPortListText(const std::string &text) = 0;
};

// The tool's own message box: title "Error", stop icon, one "OK" button.
class IErrorMessageBox {
public:
  virtual ~IErrorMessageBox() = default;
  virtual void ShowError(const std::string &text) = 0;
};

// Creates a folder with its missing parents; reports "Could not create: <dir>"
// through the box when that fails, and carries on.
void ForceFolder(const std::string &dir, IErrorMessageBox &box);

// A window's stored outer position and size; what was never stored is missing.
struct TStoredPlacement {
  std::optional<int> Left, Top, Width, Height;
};

// The windows' placement and the last port, kept in IniDir/OrvaneKVX.ini.
class TWindowSettings {
public:
  TWindowSettings(TFolders folders, IErrorMessageBox &box);

  void LoadSettings(ISettingsWindow &window);
  // Throws "Unable to write to <file>" when the file cannot be written.
  void SaveSettings(const ISettingsWindow &window);

  // The chart window's, in a section of its own.
  TStoredPlacement ChartPlacement() const;
  // Throws "Unable to write to <file>" when the file cannot be written.
  void SaveChartPlacement(int left, int top, int width, int height);

  std::string SettingsFileName() const;

  std::string LastPortUsed;

private:
  TFolders Dirs;
  IErrorMessageBox &Box;
  std::optional<TIniFile> Settings;
};

} // namespace orvane
