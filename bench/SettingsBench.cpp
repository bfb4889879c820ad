// Opening and closing the window's settings against large settings files:
// five reads at start, five writes at close. The time should grow no faster
// than the file.
#include "settings/WindowSettings.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace orvane;

struct NullBox : IErrorMessageBox {
  void ShowError(const std::string &) override {}
};

struct StillWindow : ISettingsWindow {
  int left = 10, top = 20, width = 400, height = 300;
  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetLeft(int v) override { left = v; }
  void SetTop(int v) override { top = v; }
  void SetWidth(int v) override { width = v; }
  void SetHeight(int v) override { height = v; }
  void SetMinimumSize(int, int) override {}
  int ControlPanelWidth() const override { return width; }
  int DockWidth() const override { return 307; }
  void SetDockLeft(int) override {}
  std::vector<std::string> PortListItems() const override { return {"COM1"}; }
  void SetPortListText(const std::string &) override {}
};

// Many sections of someone else's, then the window's own at the end.
std::string LargeFile(std::size_t size) {
  std::string text;
  for (int n = 0; text.size() < size; ++n) {
    text += "[Other" + std::to_string(n) + "]\r\n";
    for (int k = 0; k < 8; ++k)
      text += "Key" + std::to_string(k) + "=some value of a reasonable length\r\n";
    text += "\r\n";
  }
  return text + "[Position]\r\nTop=1\r\nLeft=2\r\n[Size]\r\nWidth=800\r\nHeight=600\r\n[Comport]\r\nLastPortUsed=COM1\r\n";
}

void BM_OpenAndCloseSettings(benchmark::State &state) {
  const auto work = std::filesystem::temp_directory_path() / "orvane-settings-bench";
  const TFolders folders = DeriveFolders(work.string());
  std::filesystem::create_directories(folders.IniDir);
  std::ofstream(folders.IniDir + "OrvaneKVX.ini", std::ios::binary) << LargeFile(static_cast<std::size_t>(state.range(0)));
  NullBox box;
  bool flip = false;
  for (auto _ : state) {
    StillWindow window;
    TWindowSettings settings(folders, box);
    settings.LoadSettings(window);
    window.top += (flip = !flip) ? 1 : -1; // every close changes the file
    settings.SaveSettings(window);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
  std::filesystem::remove_all(work);
}

BENCHMARK(BM_OpenAndCloseSettings)->Arg(64 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

} // namespace
