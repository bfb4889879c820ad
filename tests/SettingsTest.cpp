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

struct RecordingReport {
  std::vector<std::string> shown;
  TReport Reporter() {
    return [this](const std::string &text) { shown.push_back(text); };
  }
};

class Settings : public ::testing::Test {
protected:
  TempDir dir;
  RecordingReport box;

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

  TWindowSettings settings(folders);
  const TMainWindowSettings stored = settings.LoadSettings();
  EXPECT_FALSE(stored.Placement.Left || stored.Placement.Top || stored.Placement.Width || stored.Placement.Height);
  EXPECT_EQ(stored.LastPortUsed, "No Ports Available");
  EXPECT_FALSE(std::filesystem::exists(folders.WorkDir)) << "nothing is created at start-up";

  settings.SaveSettings({100, 50, 333, 292}, stored.LastPortUsed, box.Reporter());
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

// A value that is no number reads as missing: the window keeps what it has.
TEST_F(Settings, StoredValuesAreReadAsNumbersOrMissing) {
  const std::optional<int> none;
  struct {
    const char *stored;
    TStoredPlacement placement;
    const char *lastPort;
  } cases[] = {
      {"[Position]\nTop=-4000\nLeft=9000\n[Size]\nWidth=200\nHeight=100\n",
       {9000, -4000, 200, 100},
       "No Ports Available"},
      {"[Size]\nWidth=800\nHeight=600\n[Comport]\nLastPortUsed=COM3\n", {none, none, 800, 600}, "COM3"},
      {"[Position]\nTop=0x20\nLeft=$10\n[Comport]\nLastPortUsed=\"COM2\"\n", {16, 32, none, none}, "COM2"},
      {"[Position]\nTop=12px\nLeft= 7\n[Size]\nWidth=\nHeight=99999999999\n",
       {7, none, none, none},
       "No Ports Available"},
  };
  for (const auto &c : cases) {
    WriteAll(IniPath(), c.stored);
    const TMainWindowSettings read = TWindowSettings(Folders()).LoadSettings();
    EXPECT_EQ(read.Placement.Left, c.placement.Left) << c.stored;
    EXPECT_EQ(read.Placement.Top, c.placement.Top) << c.stored;
    EXPECT_EQ(read.Placement.Width, c.placement.Width) << c.stored;
    EXPECT_EQ(read.Placement.Height, c.placement.Height) << c.stored;
    EXPECT_EQ(read.LastPortUsed, c.lastPort) << c.stored;
  }
}

TEST_F(Settings, UsersFileIsReadAsIsAndOnlyTheValuesChangeAtClose) {
  const std::string before = "\xEF\xBB\xBF; written by hand\r\n[Other]\r\nKeep=yes\r\n\r\n"
                             "[POSITION]\r\n  top = 7 \r\nLEFT=8\r\nnot a key line\r\n# not a comment=1\r\n"
                             "[size]\r\nwidth=900\r\nHeight=700\r\nwidth=1\r\n\r\n"
                             "[comport]\r\nlastportused=COM2\r\n; the end\r\n";
  WriteAll(IniPath(), before);
  TWindowSettings settings(Folders());
  const TMainWindowSettings stored = settings.LoadSettings();
  EXPECT_EQ(stored.Placement.Top, 7);
  EXPECT_EQ(stored.Placement.Left, 8);
  EXPECT_EQ(stored.Placement.Width, 900) << "the first of two keys counts";
  EXPECT_EQ(stored.Placement.Height, 700);
  EXPECT_EQ(stored.LastPortUsed, "COM2");

  settings.SaveSettings({8, 11, 900, 700}, "COM2", box.Reporter());
  std::string expected = before;
  expected.replace(expected.find("top = 7 "), 8, "top = 11 ");
  EXPECT_EQ(ReadAll(IniPath()), expected);

  TWindowSettings again(Folders());
  again.LoadSettings();
  again.SaveSettings({8, 11, 900, 700}, "COM2", box.Reporter());
  EXPECT_EQ(ReadAll(IniPath()), expected) << "a second close changes nothing";
}

TEST_F(Settings, PastedLineBreakOrBrokenSectionCannotPlantOrGrowAnything) {
  WriteAll(IniPath(), "[Position]\nTop=5\nLeft=6\n[Size\nWidth=800\n");
  TWindowSettings settings(Folders());
  EXPECT_EQ(settings.LoadSettings().Placement.Width, std::nullopt)
      << "keys under a broken section line belong to the section before";
  settings.SaveSettings({6, 5, 333, 292}, "COM3\n[Position]\nTop=9999", box.Reporter());
  const std::string first = ReadAll(IniPath());
  EXPECT_EQ(first, "[Position]\nTop=5\nLeft=6\n[Size\nWidth=800\n\n"
                   "[Size]\nWidth=333\nHeight=292\n\n[Comport]\nLastPortUsed=COM3\n");

  TWindowSettings again(Folders());
  const TMainWindowSettings stored = again.LoadSettings();
  EXPECT_EQ(stored.Placement.Top, 5);
  EXPECT_EQ(stored.LastPortUsed, "COM3");
  again.SaveSettings({6, 5, 333, 292}, stored.LastPortUsed, box.Reporter());
  EXPECT_EQ(ReadAll(IniPath()), first) << "the file does not grow from one close to the next";
}

TEST_F(Settings, UnwritableSettingsFolderIsReportedOnceAndNothingIsWritten) {
  // A file where the working folder should be: no one can create folders below it.
  WriteAll(dir.path / "work", "not a folder");
  TWindowSettings settings(Folders());
  settings.LoadSettings();
  try {
    settings.SaveSettings({0, 0, 333, 292}, "COM1", box.Reporter());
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
