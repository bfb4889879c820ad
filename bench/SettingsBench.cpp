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

// Many sections of someone else's, then the window's own at the end.
std::string LargeFile(std::size_t size) {
  std::string text;
  for (int n = 0; text.size() < size; ++n) {
    text += "[Other" + std::to_string(n) + "]\r\n";
    for (int k = 0; k < 8; ++k)
      text += "Key" + std::to_string(k) + "=some value of a reasonable length\r\n";
    text += "\r\n";
  }
  return text +
         "[Position]\r\nTop=1\r\nLeft=2\r\n[Size]\r\nWidth=800\r\nHeight=600\r\n[Comport]\r\nLastPortUsed=COM1\r\n";
}

void BM_OpenAndCloseSettings(benchmark::State &state) {
  const auto work = std::filesystem::temp_directory_path() / "orvane-settings-bench";
  const TFolders folders = DeriveFolders(work.string());
  std::filesystem::create_directories(folders.IniDir);
  std::ofstream(folders.IniDir + "OrvaneKVX.ini", std::ios::binary)
      << LargeFile(static_cast<std::size_t>(state.range(0)));
  bool flip = false;
  for (auto _ : state) {
    TWindowSettings settings(folders);
    TPlacement placement{10, 20, 400, 300};
    placement.Top +=
        settings.LoadSettings().Placement.Top.value_or(0) + ((flip = !flip) ? 1 : -1); // every close changes the file
    settings.SaveSettings(placement, "COM1", [](const std::string &) {});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
  std::filesystem::remove_all(work);
}

BENCHMARK(BM_OpenAndCloseSettings)->Arg(64 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

} // namespace
