/*
 * Checks the reading and writing of INI text, first as pure functions on strings, then through
 * TIniFile on real files. Names match without regard to case, a header needs its closing bracket,
 * and a line starting with ; or # that has an = is still a key. Write returns the whole new text,
 * changing nothing beyond the one value or the lines it adds.
 */
#include "settings/IniFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvane {
namespace {

struct ReadCase {
  std::string text;
  const char *section, *key;
  std::optional<std::string> value;
};

TEST(IniText, ReadsTheFirstMatchLikeThePrivateProfileFunctions) {
  // The length is given because the text would otherwise end at the zero byte.
  const std::string nul("a\0b", 3);
  // Only the first section of a name is searched, so Height in a second [Size] is not found. Lines
  // after the broken header [Size stay in [Position]. One pair of matching quotes is removed, a
  // single quote mark stays, and a value is cut to 2047 characters.
  const ReadCase cases[] = {
      {"[Size]\nWidth=800\n", "Size", "Width", "800"},
      {"[ size ]\r\n  WIDTH  =  800  \r\n", "SIZE", "width", "800"},
      {"[Size]\nWidth=1\nWidth=2\n", "Size", "Width", "1"},
      {"[Size]\nWidth=1\n[Size]\nWidth=2\nHeight=3\n", "Size", "Height", std::nullopt},
      {"[Size]\nW=\"quoted\"\nX='single'\nY=\"half\n", "Size", "W", "quoted"},
      {"[Size]\nX='single'\n", "Size", "X", "single"},
      {"[Size]\nY=\"half\n", "Size", "Y", "\"half"},
      {"[Size]\nWidth=a=b\n", "Size", "Width", "a=b"},
      {"Width=1\n[Size]\n", "Size", "Width", std::nullopt},
      {"[Size\nWidth=1\n", "Size", "Width", std::nullopt},
      {"[Position]\nTop=1\n[Size\nWidth=1\n", "Position", "Width", "1"},
      {"[Size]\n#Width=1\n;Height=2\n", "Size", "#Width", "1"},
      {"[Size]\nWidth\n", "Size", "Width", std::nullopt},
      {"\xEF\xBB\xBF[Size]\nWidth=7", "Size", "Width", "7"},
      {"[Size]\nWidth=" + nul + "\n", "Size", "Width", nul},
      {"[Size]\nWidth=" + std::string(3000, 'v') + "\n", "Size", "Width", std::string(2047, 'v')},
      {"", "Size", "Width", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IniText::Read(c.text, c.section, c.key), c.value) << c.text;
}

const std::string NL = test::NewLine; // what a text without line breaks gets

struct WriteCase {
  std::string before;
  const char *section, *key, *value;
  std::string after;
};

TEST(IniText, WriteChangesOnlyThatValueAndAddsWhatIsMissing) {
  // The value runs to the end of the line, so in top = 7 ; x the whole 7 ; x is replaced. New
  // lines take the line ending the text already uses, and a section added after other text gets
  // one blank line before it, not a second if one is there.
  const WriteCase cases[] = {
      // Only the value changes: spelling, blanks, comments and line endings stay.
      {"; mine\r\n[POSITION]\r\n  top = 7 ; x\r\nLeft=8\r\n", "Position", "Top", "11",
       "; mine\r\n[POSITION]\r\n  top = 11\r\nLeft=8\r\n"},
      {"[Size]\nWidth=1\nWidth=2\n", "Size", "Width", "5", "[Size]\nWidth=5\nWidth=2\n"},
      {"[Size]\nWidth=", "Size", "Width", "5", "[Size]\nWidth=5"},
      // A missing key goes after the section's last line, before blank lines.
      {"[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n"},
      {"[A]\nodd line\n# note\n\n", "A", "y", "2", "[A]\nodd line\n# note\ny=2\n\n"},
      {"[A]", "A", "y", "2", "[A]" + NL + "y=2" + NL},
      {"[A]\r\nx=1", "a", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      // A missing section goes at the end, after a blank line.
      {"", "Size", "Width", "333", "[Size]" + NL + "Width=333" + NL},
      {"[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"[A]\nx=1\n\n", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
      {"[A]\nx=1", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
      {"\xEF\xBB\xBF", "B", "y", "2", "\xEF\xBB\xBF[B]" + NL + "y=2" + NL},
      // A broken section line is kept and is no header.
      {"[Size\nWidth=800\n", "Size", "Width", "333", "[Size\nWidth=800\n\n[Size]\nWidth=333\n"},
      // A value ends at its first line break.
      {"[Comport]\nLastPortUsed=COM1\n", "Comport", "LastPortUsed", "COM3\n[Position]\nTop=9999",
       "[Comport]\nLastPortUsed=COM3\n"},
      {"[Comport]\n", "Comport", "LastPortUsed", "COM3\rx", "[Comport]\nLastPortUsed=COM3\n"},
      {"[A]\nx = 1 \n", "A", "x", "  2\t", "[A]\nx = 2 \n"},
  };
  for (const auto &c : cases) {
    const std::string after = IniText::Write(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after) << c.before;
    // The second write must find the section or key that the first one added; otherwise it would
    // append it again.
    EXPECT_EQ(IniText::Write(after, c.section, c.key, c.value), after) << "a second write changes nothing: " << c.before;
  }
}

TEST(IniText, EveryByteOfAnOddFileSurvivesAWrite) {
  std::string odd = "[A]\n";
  // Line breaks are left out so that the other 254 byte values, zero included, stay in one line of
  // section A.
  for (int b = 0; b < 256; ++b)
    if (b != '\n' && b != '\r')
      odd += static_cast<char>(b);
  odd += "\n[B]\nk=1\n";
  const std::string after = IniText::Write(odd, "B", "k", "2");
  std::string expected = odd;
  // The text ends in 1 and a line break, so the digit is at size - 2.
  expected.replace(expected.size() - 2, 1, "2");
  EXPECT_EQ(after, expected);
}

TEST(IniText, ItemsNumberEveryLineAndNameItsSection) {
  const std::string text = "\xEF\xBB\xBFtop=1\r\n\r\n[ meter a ]\r\n  Port = \"/dev/x\"  \r\nodd line\n;note=2\n[mqtt\n";
  const auto items = IniText::Items(text);
  ASSERT_EQ(items.size(), 6u);
  const struct {
    IniText::TItem::TKind kind;
    int line;
    const char *section, *key, *value, *text;
  } expected[] = {
      {IniText::TItem::TKind::Key, 1, "", "top", "1", ""},
      {IniText::TItem::TKind::Section, 3, "meter a", "", "", "[ meter a ]"},
      {IniText::TItem::TKind::Key, 4, "meter a", "Port", "/dev/x", ""},
      {IniText::TItem::TKind::Other, 5, "meter a", "", "", "odd line"},
      {IniText::TItem::TKind::Key, 6, "meter a", ";note", "2", ""},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(items[i].Kind, expected[i].kind) << i;
    EXPECT_EQ(items[i].Line, expected[i].line) << i;
    EXPECT_EQ(items[i].Section, expected[i].section) << i;
    EXPECT_EQ(items[i].Key, expected[i].key) << i;
    EXPECT_EQ(items[i].Value, expected[i].value) << i;
    EXPECT_EQ(items[i].Text, expected[i].text) << i;
  }
  // A header without its "]" is no header: the line stays in the section before.
  EXPECT_EQ(items[5].Kind, IniText::TItem::TKind::Other);
  EXPECT_EQ(items[5].Line, 7);
  EXPECT_EQ(items[5].Section, "meter a");
  EXPECT_EQ(items[5].Text, "[mqtt");
}

TEST(IniFile, NewFileHoldsJustTheKeyAndUnreadableNumbersAreAbsent) {
  test::TempDir dir;
  TIniFile ini(dir / "x.ini");
  ini.WriteInteger("Num", "N", -12);
  EXPECT_EQ(ini.ReadInteger("NUM", "n", 0), -12);
  EXPECT_EQ(ini.TryReadInteger("Num", "M"), std::nullopt);
  EXPECT_EQ(test::ReadAll(dir / "x.ini"), "[Num]" + test::NewLine + "N=-12" + test::NewLine);
}

#ifndef _WIN32
TEST(IniFile, WritesThroughALinkAndRefusesAReadOnlyFile) {
  test::TempDir dir;
  test::WriteAll(dir.path / "synced/OrvaneKVX.ini", "; mine\n");
  // The link's target is relative to the link's folder. A writer that replaced the path itself
  // would turn the link into a plain file and leave the target as it was.
  std::filesystem::create_symlink("synced/OrvaneKVX.ini", dir.path / "OrvaneKVX.ini");
  TIniFile(dir / "OrvaneKVX.ini").WriteInteger("Position", "Top", 3);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "OrvaneKVX.ini"));
  EXPECT_EQ(test::ReadAll(dir.path / "synced/OrvaneKVX.ini"), "; mine\n\n[Position]\nTop=3\n");

  const std::string locked = dir / "locked.ini";
  test::WriteAll(locked, "[Position]\nTop=1\n");
  ::chmod(locked.c_str(), 0444);
  ::chmod(dir.path.c_str(), 0777);
  // Root may write to a file whatever its mode, so the attempt runs as another user. The folder is
  // open to all, so the refusal has to come from the file's mode and not from the folder. The
  // expected message is turned into an empty result; any other outcome returns its text, which the
  // check then prints.
  const std::string result = test::AsUnprivileged([&]() -> std::string {
    try {
      TIniFile(locked).WriteInteger("Position", "Top", 2);
      return "no error";
    } catch (const std::runtime_error &e) {
      return e.what() == "Unable to write to " + locked ? "" : e.what();
    }
  });
  EXPECT_EQ(result, "");
  EXPECT_EQ(test::ReadAll(locked), "[Position]\nTop=1\n");
}
#else
TEST(IniFile, WritesThroughALinkAndRefusesAReadOnlyFile) {
  GTEST_SKIP() << "needs POSIX links and another user; the Windows file rules are in WindowsFiles";
}
#endif

} // namespace
} // namespace orvane
