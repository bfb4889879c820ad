#include "settings/WindowSettings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace orvane {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// The maker's name as this build has it: it names the working folder.
const std::string Maker(OrganisationName);

// Behaves like a real window: it never gets smaller than its minimum.
struct FakeWindow : ISettingsWindow {
  int left = 100, top = 50, width = 500, height = 400, minWidth = 0, minHeight = 0, dockLeft = 4;
  std::vector<std::string> items{"COM1", "COM2"};
  std::string portText = "COM1";

  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetLeft(int v) override { left = v; }
  void SetTop(int v) override { top = v; }
  void SetWidth(int v) override { width = std::max(v, minWidth); }
  void SetHeight(int v) override { height = std::max(v, minHeight); }
  void SetMinimumSize(int w, int h) override {
    minWidth = w;
    minHeight = h;
  }
  int ControlPanelWidth() const override { return width - 16; }
  int DockWidth() const override { return 307; }
  void SetDockLeft(int v) override { dockLeft = v; }
  std::vector<std::string> PortListItems() const override { return items; }
  void SetPortListText(const std::string &text) override { portText = text; }
};

struct RecordingBox : IErrorMessageBox {
  std::vector<std::string> shown;
  void ShowError(const std::string &text) override { shown.push_back(text); }
};

class Settings : public ::testing::Test {
protected:
  TempDir dir;
  RecordingBox box;
  FakeWindow window;

  TSystemPaths Paths(const std::string &configDirs) { return {configDirs, dir / "home"}; }
  TFolders Folders() { return DeriveFolders(dir / "work"); }
  std::string IniPath() { return Folders().IniDir + "OrvaneKVX.ini"; }
};

TEST_F(Settings, FirstRunUsesTheHomeFolderAndSavingWritesFiveKeys) {
  EXPECT_EQ(GetAppKey(), "OrvaneKVX");
#ifdef _WIN32
  // Where the registry names no folder (the Registry tests cover the lookup).
  const TFolders folders = DeriveFolders(dir / Maker);
#else
  const auto paths = Paths(dir / "xdg-empty");
  EXPECT_EQ(GetWorkDir(paths), dir / "home" + "/" + Maker);
  const TFolders folders = DeriveFolders(GetWorkDir(paths));
  EXPECT_EQ(folders.WorkDir, dir / "home" + "/" + Maker + "/");
  EXPECT_EQ(folders.IniDir, folders.WorkDir + "Inifiles/");
  EXPECT_EQ(folders.DataDir, folders.WorkDir + "Data/");
#endif

  TWindowSettings settings(folders, box);
  settings.LoadSettings(window);
  EXPECT_EQ(window.width, 333);
  EXPECT_EQ(window.height, 292);
  EXPECT_EQ(window.minWidth, 333);
  EXPECT_EQ(window.minHeight, 292);
  EXPECT_EQ(window.dockLeft, 333 - 16 - 307 - 6);
  EXPECT_EQ(window.top, 50);
  EXPECT_EQ(window.left, 100);
  EXPECT_EQ(settings.LastPortUsed, "No Ports Available");
  EXPECT_EQ(window.portText, "COM1");
  EXPECT_FALSE(std::filesystem::exists(folders.WorkDir)) << "nothing is created at start-up";

  settings.SaveSettings(window);
  EXPECT_TRUE(box.shown.empty());
  std::string expected = "[Position]\nTop=50\nLeft=100\n\n[Size]\nWidth=333\nHeight=292\n\n"
                         "[Comport]\nLastPortUsed=No Ports Available\n";
  for (auto at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + test::NewLine.size()))
    expected.replace(at, 1, test::NewLine);
  EXPECT_EQ(ReadAll(folders.IniDir + "OrvaneKVX.ini"), expected);
}

TEST_F(Settings, WorkDirComesFromTheFirstMachineConfigThatExists) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reads the registry (the Registry tests)";
#endif
  WriteAll(test::MachineConfigFile(dir.path / "b"), "[General]\nWorkDir=/srv/orvane data\n");
  WriteAll(test::MachineConfigFile(dir.path / "c"), "[General]\nWorkDir=/never\n");
  const auto paths = Paths(dir / "a" + ":" + dir / "b" + ":" + dir / "c");
  EXPECT_EQ(FindMachineConfig(paths), dir / "b" + "/" + Maker + "/OrvaneKVX.conf");
  EXPECT_EQ(GetWorkDir(paths), "/srv/orvane data");
  EXPECT_EQ(DeriveFolders(GetWorkDir(paths)).IniDir, "/srv/orvane data/Inifiles/");

  // A file without the value names the root folder.
  WriteAll(test::MachineConfigFile(dir.path / "d"), "[Ports]\nCOM1=/dev/ttyUSB0\n");
  EXPECT_EQ(GetWorkDir(Paths(dir / "d")), "");
  EXPECT_EQ(DeriveFolders("").WorkDir, "/");
  EXPECT_EQ(DeriveFolders("/w/").WorkDir, "/w/") << "a trailing separator is not doubled";
}

TEST_F(Settings, StoredSizesAreRaisedToTheMinimumAndPositionIsAppliedAsIs) {
  struct {
    const char *stored;
    int top, left, width, height;
  } cases[] = {
      {"[Position]\nTop=-4000\nLeft=9000\n[Size]\nWidth=200\nHeight=100\n", -4000, 9000, 333, 292},
      {"[Size]\nWidth=800\nHeight=600\n", 50, 100, 800, 600},
      {"[Position]\nTop=0x20\nLeft=$10\n", 32, 16, 333, 292},
      {"[Position]\nTop=12px\nLeft= 7\n[Size]\nWidth=\nHeight=99999999999\n", 50, 7, 333, 292},
  };
  for (const auto &c : cases) {
    WriteAll(IniPath(), c.stored);
    FakeWindow w;
    TWindowSettings settings(Folders(), box);
    settings.LoadSettings(w);
    EXPECT_EQ(w.top, c.top) << c.stored;
    EXPECT_EQ(w.left, c.left) << c.stored;
    EXPECT_EQ(w.width, c.width) << c.stored;
    EXPECT_EQ(w.height, c.height) << c.stored;
  }
}

TEST_F(Settings, LastPortIsShownOnlyOnAnExactMatchAndAlwaysWrittenBack) {
  struct {
    const char *stored, *shown;
  } cases[] = {{"COM2", "COM2"}, {"COM3", "COM1"}, {"com2", "COM1"}, {"\"COM2\"", "COM2"}};
  for (const auto &c : cases) {
    WriteAll(IniPath(), std::string("[Comport]\nLastPortUsed=") + c.stored + "\n");
    FakeWindow w;
    TWindowSettings settings(Folders(), box);
    settings.LoadSettings(w);
    EXPECT_EQ(w.portText, c.shown) << c.stored;
    settings.SaveSettings(w);
    TIniFile file(IniPath());
    const std::string unquoted = c.stored[0] == '"' ? "COM2" : c.stored;
    EXPECT_EQ(file.ReadString("Comport", "LastPortUsed", "?"), unquoted) << c.stored;
  }
}

TEST_F(Settings, UsersFileIsReadAsIsAndOnlyTheValuesChangeAtClose) {
  const std::string before = "\xEF\xBB\xBF; written by hand\r\n[Other]\r\nKeep=yes\r\n\r\n"
                             "[POSITION]\r\n  top = 7 \r\nLEFT=8\r\nnot a key line\r\n# not a comment=1\r\n"
                             "[size]\r\nwidth=900\r\nHeight=700\r\nwidth=1\r\n\r\n"
                             "[comport]\r\nlastportused=COM2\r\n; the end\r\n";
  WriteAll(IniPath(), before);
  TWindowSettings settings(Folders(), box);
  settings.LoadSettings(window);
  EXPECT_EQ(window.top, 7);
  EXPECT_EQ(window.left, 8);
  EXPECT_EQ(window.width, 900) << "the first of two keys counts";
  EXPECT_EQ(window.height, 700);
  EXPECT_EQ(window.portText, "COM2");

  window.top = 11;
  settings.SaveSettings(window);
  std::string expected = before;
  expected.replace(expected.find("top = 7 "), 8, "top = 11 ");
  EXPECT_EQ(ReadAll(IniPath()), expected);

  TWindowSettings again(Folders(), box);
  again.LoadSettings(window);
  again.SaveSettings(window);
  EXPECT_EQ(ReadAll(IniPath()), expected) << "a second close changes nothing";
}

TEST_F(Settings, PastedLineBreakOrBrokenSectionCannotPlantOrGrowAnything) {
  WriteAll(IniPath(), "[Position]\nTop=5\nLeft=6\n[Size\nWidth=800\n");
  TWindowSettings settings(Folders(), box);
  settings.LoadSettings(window);
  EXPECT_EQ(window.width, 333) << "keys under a broken section line belong to the section before";
  settings.LastPortUsed = "COM3\n[Position]\nTop=9999";
  settings.SaveSettings(window);
  const std::string first = ReadAll(IniPath());
  EXPECT_EQ(first, "[Position]\nTop=5\nLeft=6\n[Size\nWidth=800\n\n"
                   "[Size]\nWidth=333\nHeight=292\n\n[Comport]\nLastPortUsed=COM3\n");

  TWindowSettings again(Folders(), box);
  FakeWindow w;
  again.LoadSettings(w);
  EXPECT_EQ(w.top, 5);
  EXPECT_EQ(again.LastPortUsed, "COM3");
  again.SaveSettings(w);
  EXPECT_EQ(ReadAll(IniPath()), first) << "the file does not grow from one close to the next";
}

TEST_F(Settings, StoredPositionIsAppliedEvenWhereTheWindowAlreadyIs) {
  struct PlacementWindow : FakeWindow {
    int moves = 0;
    void SetLeft(int v) override {
      ++moves;
      left = v;
    }
    void SetTop(int v) override {
      ++moves;
      top = v;
    }
  };
  WriteAll(IniPath(), "[Position]\nTop=0\nLeft=0\n");
  PlacementWindow at00;
  at00.left = at00.top = 0;
  TWindowSettings(Folders(), box).LoadSettings(at00);
  EXPECT_EQ(at00.moves, 2);

  WriteAll(IniPath(), "[Position]\nTop=12px\n");
  PlacementWindow unplaced;
  TWindowSettings(Folders(), box).LoadSettings(unplaced);
  EXPECT_EQ(unplaced.moves, 0) << "without a stored position the desktop places the window";
}

TEST_F(Settings, UnwritableSettingsFolderIsReportedOnceAndNothingIsWritten) {
  // A file where the working folder should be: no one can create folders below it.
  WriteAll(dir.path / "work", "not a folder");
  TWindowSettings settings(Folders(), box);
  settings.LoadSettings(window);
  try {
    settings.SaveSettings(window);
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + IniPath());
  }
  EXPECT_EQ(box.shown, std::vector<std::string>{"Could not create: " + Folders().IniDir});
  EXPECT_EQ(ReadAll(dir.path / "work"), "not a folder");
}

TEST_F(Settings, IniFileReadsLikeThePrivateProfileFunctions) {
  TIniFile file(dir / "missing" + "/x.ini");
  EXPECT_EQ(file.ReadString("A", "B", "default"), "default");
  EXPECT_EQ(file.ReadInteger("A", "B", 5), 5);
  EXPECT_THROW(file.WriteString("A", "B", "C"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "a write never creates the folder";

  TIniFile ini(dir / "x.ini");
  ini.WriteString("Long", "Text", std::string(3000, 'v'));
  EXPECT_EQ(ini.ReadString("long", "TEXT", ""), std::string(2047, 'v'));
  ini.WriteInteger("Num", "N", -12);
  EXPECT_EQ(ini.ReadInteger("NUM", "n", 0), -12);
  EXPECT_EQ(ReadAll(dir / "x.ini").find("N=-12" + test::NewLine) != std::string::npos, true);
}

} // namespace
} // namespace orvane
