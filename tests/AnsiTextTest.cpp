#include "platform/AnsiText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace orvane {
namespace {

// Sets the character type of the locale for one test and puts it back.
class CharacterLocale {
public:
  explicit CharacterLocale(const char *name) : Old(std::setlocale(LC_CTYPE, nullptr)) {
    Set = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CharacterLocale() { std::setlocale(LC_CTYPE, Old.c_str()); }
  bool Set = false;

private:
  std::string Old;
};

#ifdef _WIN32
TEST(AnsiText, TheSystemCodePageToUtf8AndBack) {
  // Wine's and a Western Windows' code page is 1252.
  EXPECT_EQ(AnsiToUtf8("Caf\xE9 \x80 12"), "Caf\xC3\xA9 \xE2\x82\xAC 12");
  EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC 12"), "Caf\xE9 \x80 12");
  EXPECT_EQ(Utf8ToAnsi("\xCE\xA9"), "O") << "the system's closest character for the Greek omega";
  EXPECT_EQ(AnsiToUtf8(""), "");
}
#else
TEST(AnsiText, TheCLocaleKeepsEveryByteAsLatin1) {
  CharacterLocale c("C");
  ASSERT_TRUE(c.Set);
  const std::string bytes = "Caf\xE9 \x80\xFF 12";
  EXPECT_EQ(AnsiToUtf8(bytes), "Caf\xC3\xA9 \xC2\x80\xC3\xBF 12");
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(bytes)), bytes) << "nothing is lost on the way to the screen and back";
  // Beyond Latin-1, one "?" for each UTF-16 unit: the euro sign, then an emoji.
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC \xF0\x9F\x98\x80"), "? ??");
}

TEST(AnsiText, AUtf8LocalePassesTextThrough) {
  CharacterLocale utf8("C.UTF-8");
  if (!utf8.Set)
    GTEST_SKIP() << "no C.UTF-8 locale here";
  EXPECT_EQ(AnsiToUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "\xE2\x82\xAC");
}
#endif

} // namespace
} // namespace orvane
