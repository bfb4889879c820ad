// What only the Windows programs have, run under Wine: the version resource
// the build gives a program, read back as the About box reads it.
#include "ui/AboutForm.h"

#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ProgramVersion, IsTheProgramsOwnVersionResource) {
  const std::optional<TVersionInfo> info = ProgramVersion();
  ASSERT_TRUE(info);
  const std::array<std::string, 10> expected{"Orvane Didavodozid",
                                             "OrvaneKVX Windows tests",
                                             "1.1.0.0",
                                             "windows_ui_tests",
                                             "Copyright \xC2\xA9 2026 Orvane Didavodozid",
                                             "",
                                             "windows_ui_tests.exe",
                                             "KVX Software",
                                             "1.1.0.0",
                                             ""};
  EXPECT_EQ(info->Texts, expected);
  ASSERT_TRUE(info->FileVersion);
  EXPECT_EQ(*info->FileVersion, (std::array<std::uint16_t, 4>{1, 1, 0, 0}));
}

TEST(ProgramVersion, IsWhatTheAboutBoxShows) {
  QLocale::setDefault(QLocale::c());
  TFormAbout about(ProgramVersion);
  about.show();
  EXPECT_EQ(about.findChild<QLabel *>("LblFileVersion")->text(), "Build 1.1.0.0");
}

} // namespace
} // namespace orvane
