#include "settings/WindowSettings.h"

#include <filesystem>

namespace orvane {

namespace {
constexpr int MinOuterWidth = 333, MinOuterHeight = 292, DockMargin = 6;
const char *const ChartSection = "Chart";
} // namespace

void ForceFolder(const std::string &dir, IErrorMessageBox &box) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error))
    return;
  std::filesystem::create_directories(dir, error);
  if (error || !std::filesystem::is_directory(dir, error))
    box.ShowError("Could not create: " + dir);
}

TWindowSettings::TWindowSettings(TFolders folders, IErrorMessageBox &box) : Dirs(std::move(folders)), Box(box) {}

std::string TWindowSettings::SettingsFileName() const { return orvane::SettingsFileName(Dirs); }

void TWindowSettings::LoadSettings(ISettingsWindow &window) {
  // The minimum is in force before the stored size, so a smaller stored size is raised.
  window.SetWidth(MinOuterWidth);
  window.SetHeight(MinOuterHeight);
  window.SetMinimumSize(window.Width(), window.Height());
  window.SetDockLeft(window.ControlPanelWidth() - window.DockWidth() - DockMargin);

  Settings.emplace(SettingsFileName());
  // A stored position is applied even where the window already is; without
  // one the window stays where the desktop puts it.
  if (const auto top = Settings->TryReadInteger("Position", "Top"))
    window.SetTop(*top);
  if (const auto left = Settings->TryReadInteger("Position", "Left"))
    window.SetLeft(*left);
  window.SetWidth(Settings->ReadInteger("Size", "Width", window.Width()));
  window.SetHeight(Settings->ReadInteger("Size", "Height", window.Height()));

  LastPortUsed = Settings->ReadString("Comport", "LastPortUsed", "No Ports Available");
  for (const auto &entry : window.PortListItems())
    if (entry == LastPortUsed)
      window.SetPortListText(LastPortUsed);
}

void TWindowSettings::SaveSettings(const ISettingsWindow &window) {
  ForceFolder(Dirs.IniDir, Box);
  // Released whether or not the writes succeed.
  TIniFile file = Settings.value_or(TIniFile(SettingsFileName()));
  Settings.reset();
  file.WriteInteger("Position", "Top", window.Top());
  file.WriteInteger("Position", "Left", window.Left());
  file.WriteInteger("Size", "Width", window.Width());
  file.WriteInteger("Size", "Height", window.Height());
  file.WriteString("Comport", "LastPortUsed", LastPortUsed);
}

TStoredPlacement TWindowSettings::ChartPlacement() const {
  const TIniFile file(SettingsFileName());
  return {file.TryReadInteger(ChartSection, "Left"), file.TryReadInteger(ChartSection, "Top"),
          file.TryReadInteger(ChartSection, "Width"), file.TryReadInteger(ChartSection, "Height")};
}

void TWindowSettings::SaveChartPlacement(int left, int top, int width, int height) {
  TIniFile file(SettingsFileName());
  file.WriteInteger(ChartSection, "Top", top);
  file.WriteInteger(ChartSection, "Left", left);
  file.WriteInteger(ChartSection, "Width", width);
  file.WriteInteger(ChartSection, "Height", height);
}

} // namespace orvane
