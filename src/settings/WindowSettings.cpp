/*
 * Stores and reads back the placement of the main window and the chart window, and the last port,
 * in one INI file found through the folders given at construction. LoadSettings leaves a TIniFile
 * in Settings, and SaveSettings takes it out again; the chart's two methods make their own and
 * leave that member alone. Values are written one by one, so a throw part way leaves the earlier
 * ones stored.
 */
#include "settings/WindowSettings.h"

#include <filesystem>

namespace orvane {

namespace {
const char *const ChartSection = "Chart";
} // namespace

bool ForceFolder(const std::string &dir, const TReport &report) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error))
    return true;
  std::filesystem::create_directories(dir, error);
  // Looks at the disk again, because create_directories also returns false when there was nothing
  // to make.
  if (error || !std::filesystem::is_directory(dir, error)) {
    report("Could not create: " + dir);
    return false;
  }
  return true;
}

TWindowSettings::TWindowSettings(TFolders folders) : Dirs(std::move(folders)) {}

std::string TWindowSettings::SettingsFileName() const { return orvane::SettingsFileName(Dirs); }

TMainWindowSettings TWindowSettings::LoadSettings() {
  Settings.emplace(SettingsFileName());
  TMainWindowSettings stored;
  // The order must be that of TStoredPlacement's fields: Left, Top, Width, Height.
  stored.Placement = {Settings->TryReadInteger("Position", "Left"), Settings->TryReadInteger("Position", "Top"),
                      Settings->TryReadInteger("Size", "Width"), Settings->TryReadInteger("Size", "Height")};
  stored.LastPortUsed = Settings->ReadString("Comport", "LastPortUsed", stored.LastPortUsed);
  return stored;
}

void TWindowSettings::SaveSettings(const TPlacement &outer, const std::string &lastPortUsed, const TReport &report) {
  // The result is not needed: without the folder the first write below throws, since a write never
  // creates one.
  ForceFolder(Dirs.IniDir, report);
  // Released whether or not the writes succeed.
  TIniFile file = Settings.value_or(TIniFile(SettingsFileName()));
  Settings.reset();
  file.WriteInteger("Position", "Top", outer.Top);
  file.WriteInteger("Position", "Left", outer.Left);
  file.WriteInteger("Size", "Width", outer.Width);
  file.WriteInteger("Size", "Height", outer.Height);
  file.WriteString("Comport", "LastPortUsed", lastPortUsed);
}

TStoredPlacement TWindowSettings::ChartPlacement() const {
  const TIniFile file(SettingsFileName());
  return {file.TryReadInteger(ChartSection, "Left"), file.TryReadInteger(ChartSection, "Top"),
          file.TryReadInteger(ChartSection, "Width"), file.TryReadInteger(ChartSection, "Height")};
}

void TWindowSettings::SaveChartPlacement(const TPlacement &placement) {
  TIniFile file(SettingsFileName());
  file.WriteInteger(ChartSection, "Top", placement.Top);
  file.WriteInteger(ChartSection, "Left", placement.Left);
  file.WriteInteger(ChartSection, "Width", placement.Width);
  file.WriteInteger(ChartSection, "Height", placement.Height);
}

} // namespace orvane
