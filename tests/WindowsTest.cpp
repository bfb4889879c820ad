// What only Windows has: the registry's working folder, the user's date and
// time formats, the file system's own rules, and the private-profile
// functions our settings file is measured against. Runs under Wine, whose
// registry and profile functions are real.
#include "meter/OrvaneData.h"
#include "platform/SafeFile.h"
#include "port/PortMap.h"
#include "settings/IniFile.h"
#include "settings/WorkDir.h"

#include "CoreFakes.h"
#include "TempDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace orvane {
namespace {

// The maker's name as this build has it: it names the key and the default folder.
const std::string Maker(OrganisationName);
const std::string ProductKeyText = "SOFTWARE\\" + Maker + "\\OrvaneKVX";
const char *const ProductKey = ProductKeyText.c_str();

// The product's key in one registry view, made afresh for each test.
class Registry : public ::testing::Test {
protected:
  void SetUp() override { Remove(); }
  void TearDown() override { Remove(); }

  static void Remove() {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
      ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ProductKey, view, 0);
  }
  static void Set(REGSAM view, DWORD type, const void *data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    if (data) {
      ASSERT_EQ(::RegSetValueExA(key, "WorkDir", 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    }
    ::RegCloseKey(key);
  }
  static void SetText(REGSAM view, DWORD type, const std::string &text) {
    Set(view, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
};

TEST_F(Registry, WorkDirComesFromThe32BitViewOfTheMachineKey) {
  const TSystemPaths none;
  EXPECT_EQ(GetWorkDir(none), "c:\\" + Maker) << "no key";
  EXPECT_EQ(DeriveFolders(GetWorkDir(none)).IniDir, "c:\\" + Maker + "\\Inifiles\\");

  SetText(KEY_WOW64_64KEY, REG_SZ, "D:\\only in the 64-bit view");
  EXPECT_EQ(GetWorkDir(none), "c:\\" + Maker) << "the 64-bit view is not read";

  SetText(KEY_WOW64_32KEY, REG_SZ, "D:\\Orvane data");
  EXPECT_EQ(GetWorkDir(none), "D:\\Orvane data");
  const TFolders folders = DeriveFolders(GetWorkDir(none));
  EXPECT_EQ(folders.WorkDir, "D:\\Orvane data\\");
  EXPECT_EQ(folders.DataDir, "D:\\Orvane data\\Data\\");

  SetText(KEY_WOW64_32KEY, REG_EXPAND_SZ, "%USERPROFILE%\\Orvane");
  EXPECT_EQ(GetWorkDir(none), "%USERPROFILE%\\Orvane") << "used without expanding";
}

TEST_F(Registry, KeyWithoutTheValueNamesTheRootAndOtherTypesAreAnError) {
  const TSystemPaths none;
  Set(KEY_WOW64_32KEY, REG_SZ, nullptr, 0);
  EXPECT_EQ(GetWorkDir(none), "");
  EXPECT_EQ(DeriveFolders(GetWorkDir(none)).WorkDir, "\\");

  const DWORD number = 7;
  Set(KEY_WOW64_32KEY, REG_DWORD, &number, sizeof number);
  try {
    GetWorkDir(none);
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'WorkDir'");
  }
  EXPECT_EQ(DefaultWorkDir(none), "c:\\" + Maker);
}

TEST(WindowsDate, HeaderUsesTheUsersShortDateAndLongTime) {
  TOrvaneData data(mkQuantum, test::FixedClock(test::FixedTime(2026, 12, 15, 21, 5, 9)));
  data.BuildHeader(rkSample);
  // Wine's default user locale is U.S. English: M/d/yyyy and h:mm:ss tt.
  EXPECT_EQ(data.GetHeaderLines()[0], "12/15/2026 9:05:09 PM");
}

TEST(WindowsFiles, ReadOnlyFileIsRefusedAndHardLinksAndAttributesAreKept) {
  test::TempDir dir;
  const std::string locked = dir / "locked.csv";
  test::WriteAll(locked, "keep me");
  ::SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  try {
    WriteFileReplacing(locked, "new");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &e) {
    char reason[256] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                               0, reason, sizeof reason, nullptr);
    while (n > 0 && (static_cast<unsigned char>(reason[n - 1]) <= ' ' || reason[n - 1] == '.'))
      --n;
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + locked + "\". " + std::string(reason, n));
  }
  EXPECT_EQ(test::ReadAll(locked), "keep me");
  ::SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::string hidden = dir / "hidden.csv";
  test::WriteAll(hidden, "old");
  ::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  WriteFileReplacing(hidden, "new");
  EXPECT_EQ(test::ReadAll(hidden), "new");
  EXPECT_TRUE(::GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN) << "the replaced file's attributes stay";

  const std::string first = dir / "a.csv", second = dir / "b.csv";
  test::WriteAll(first, "old contents");
  ASSERT_TRUE(::CreateHardLinkA(second.c_str(), first.c_str(), nullptr));
  WriteFileReplacing(first, "new");
  EXPECT_EQ(test::ReadAll(second), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 4) << "no temporary left";
}

TEST(WindowsPorts, ComNumbersAreTheSystemsOwnAndTheRegistryNamesTheAdapters) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
            ERROR_SUCCESS);
  const char com[] = "COM7";
  ::RegSetValueExA(key, "\\Device\\VCP0", 0, REG_SZ, reinterpret_cast<const BYTE *>(com), sizeof com);
  ::RegCloseKey(key);

  const TPortMap map = TPortMap::FromSystem({});
  EXPECT_EQ(map.Device(3)->Path, "\\\\.\\COM3");
  EXPECT_EQ(map.Device(255)->Path, "\\\\.\\COM255");
  EXPECT_FALSE(map.Device(256));
  EXPECT_EQ(map.Device(7)->Description, "\\Device\\VCP0");

  // A device list stands for the system's ports: only those are listed and tried.
  TSystemPaths listed;
  listed.SerialDeviceList = "COM5;\\\\.\\COM12;";
  std::vector<std::string> paths;
  const TPortMap listedMap = TPortMap::FromSystem(listed);
  for (const auto &[number, device] : listedMap.Entries())
    paths.push_back(std::to_string(number) + " " + device.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"5 \\\\.\\COM5", "12 \\\\.\\COM12"}));

  // Only ports no device stands behind are opened here: Wine would open the
  // machine's own serial lines for the others.
  test::TempDir dir;
  test::WriteAll(dir.path / "device", "x");
  const TPortMap test({{1, "\\\\.\\COM240"}, {2, dir / "device"}}, {});
  EXPECT_FALSE(IsPortAvailable(test, 1));
  EXPECT_TRUE(IsPortAvailable(test, 2));
  EXPECT_FALSE(IsPortAvailable(test, 0));
}

// Our settings file against the system's private-profile functions, case by
// case. Where they differ, the difference is listed with the reason ours is
// kept; a difference that appears or goes away unlisted fails the test.
struct ProfileCase {
  const char *name;
  std::string before;
  const char *section, *key, *value;
  const char *whyOursDiffers; // nullptr: the files must be the same
};

std::string ProfileWrite(const std::string &path, const ProfileCase &c) {
  ::WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str());
  return test::ReadAll(path);
}

std::string Visible(const std::string &bytes) {
  std::string out;
  for (char ch : bytes) {
    if (ch == '\r')
      out += "\\r";
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out;
}

TEST(PrivateProfile, WritesMatchTheSystemsOrDifferForAListedReason) {
  const ProfileCase cases[] = {
      {"new file", "", "Position", "Top", "30", nullptr},
      {"changed value", "[Position]\r\nTop=1\r\nLeft=2\r\n", "Position", "Top", "30", nullptr},
      {"added key", "[Position]\r\nTop=1\r\n", "Position", "Left", "40", nullptr},
      {"added section", "[Position]\r\nTop=1\r\n", "Size", "Width", "800",
       "a blank line before an added section, for people who read the file; both read the same"},
      {"names in other case", "[POSITION]\r\ntop=1\r\n", "Position", "Top", "30", nullptr},
      {"comment kept", "; mine\r\n[Position]\r\nTop=1\r\n", "Position", "Top", "30", nullptr},
      {"blanks around the value", "[Position]\r\nTop = 1 \r\n", "Position", "Top", "30",
       "only the value changes; the user's spacing stays"},
      {"LF file", "[Position]\nTop=1\n", "Position", "Left", "2",
       "each line keeps its ending and added lines take the file's own"},
      {"blank line between sections", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3", "blank lines stay"},
      {"line without =", "[A]\r\nodd line\r\nx=1\r\n", "A", "x", "2", nullptr},
      {"duplicate key", "[A]\r\nx=1\r\nx=2\r\n", "A", "x", "3", nullptr},
      {"broken section line", "[A]\r\nx=1\r\n[B\r\ny=2\r\n", "B", "y", "3",
       "as for an added section: a blank line before it"},
      {"value with a line break", "[Comport]\r\nLastPortUsed=COM1\r\n", "Comport", "LastPortUsed",
       "COM3\r\n[Position]\r\nTop=9999",
       "a value is cut at its first line break: the system's writes the rest as lines of the file, which plants keys"},
      {"no final line break", "[A]\r\nx=1", "A", "y", "2", nullptr},
  };
  test::TempDir dir;
  std::string table;
  int unexpected = 0;
  for (const auto &c : cases) {
    const std::string ours = dir / "ours.ini", theirs = dir / "theirs.ini";
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    if (!c.before.empty()) {
      test::WriteAll(ours, c.before);
      test::WriteAll(theirs, c.before);
    }
    TIniFile(ours).WriteString(c.section, c.key, c.value);
    const std::string oursBytes = test::ReadAll(ours), theirsBytes = ProfileWrite(theirs, c);
    const bool same = oursBytes == theirsBytes;
    if (!same)
      table += std::string("| ") + c.name + " | `" + Visible(oursBytes) + "` | `" + Visible(theirsBytes) + "` | " +
               (c.whyOursDiffers ? c.whyOursDiffers : "UNLISTED") + " |\n";
    if (same != (c.whyOursDiffers == nullptr)) {
      ++unexpected;
      ADD_FAILURE() << c.name << ": ours [" << Visible(oursBytes) << "] theirs [" << Visible(theirsBytes) << "]";
    }
  }
  std::printf("Differences from the system's private-profile functions:\n| case | ours | system's | why ours |\n"
              "|---|---|---|---|\n%s",
              table.c_str());
  EXPECT_EQ(unexpected, 0);
}

struct ReadCase {
  const char *name;
  std::string text;
  const char *section, *key;
  const char *whyOursDiffers;
};

TEST(PrivateProfile, ReadsMatchTheSystemsOrDifferForAListedReason) {
  const ReadCase cases[] = {
      {"plain", "[Size]\r\nWidth=800\r\n", "Size", "Width", nullptr},
      {"case and blanks", "[SIZE]\r\n  width = 800 \r\n", "Size", "Width", nullptr},
      {"quotes", "[Size]\r\nWidth=\"800\"\r\n", "Size", "Width", nullptr},
      {"first of two keys", "[Size]\r\nWidth=1\r\nWidth=2\r\n", "Size", "Width", nullptr},
      {"missing key", "[Size]\r\nHeight=1\r\n", "Size", "Width", nullptr},
      {"broken section line", "[Position]\r\nTop=1\r\n[Size\r\nWidth=2\r\n", "Size", "Width", nullptr},
      {"key under a broken section line", "[Position]\r\nTop=1\r\n[Size\r\nWidth=2\r\n", "Position", "Width", nullptr},
      {"blanks inside brackets", "[ Size ]\r\nWidth=3\r\n", "Size", "Width", nullptr},
  };
  test::TempDir dir;
  std::string table;
  int unexpected = 0;
  for (const auto &c : cases) {
    const std::string file = dir / "read.ini";
    test::WriteAll(file, c.text);
    char buffer[2048] = {};
    ::GetPrivateProfileStringA(c.section, c.key, "<default>", buffer, sizeof buffer, file.c_str());
    const std::string theirs = buffer, ours = TIniFile(file).ReadString(c.section, c.key, "<default>");
    const bool same = ours == theirs;
    if (!same)
      table += std::string("| ") + c.name + " | `" + ours + "` | `" + theirs + "` | " +
               (c.whyOursDiffers ? c.whyOursDiffers : "UNLISTED") + " |\n";
    if (same != (c.whyOursDiffers == nullptr)) {
      ++unexpected;
      ADD_FAILURE() << c.name << ": ours [" << ours << "] theirs [" << theirs << "]";
    }
  }
  std::printf("Reads that differ:\n| case | ours | system's | why ours |\n|---|---|---|---|\n%s", table.c_str());
  EXPECT_EQ(unexpected, 0);
}

} // namespace
} // namespace orvane
