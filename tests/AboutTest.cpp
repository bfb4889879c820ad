/*
 * Tests the About box on its own and as opened from the main window. The About tests hand
 * TFormAbout a callable that supplies the version information, so that a test decides what each
 * showing reads. The last test triggers the main window's menu action and works the modal box from
 * a callback.
 */
#include "ui/AboutForm.h"

#include "MainFormFixture.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QUrl>

namespace orvane {
namespace {

using test::OnNextModal;

TVersionInfo Version1008() {
  TVersionInfo info;
  info.Texts = {"Orvane Didavodozid", "desc", "ignored", "OrvaneKVX", "(c)", "", "OrvaneKVX", "KVX", "1.0", ""};
  info.FileVersion = std::array<std::uint16_t, 4>{1, 0, 0, 8};
  return info;
}

// Captures addresses the About box asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public slots:
  void open(const QUrl &url) { opened << url; }
};

class About : public ::testing::Test {
protected:
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  // Showing the box is what refreshes the label, so each call reads the version and the locale
  // again.
  static QString BuildLine(TFormAbout &about) {
    about.show();
    const QString line = about.findChild<QLabel *>("LblFileVersion")->text();
    about.hide();
    return line;
  }
};

TEST_F(About, BuildLineFollowsTheVersionAndTheLocalesDecimalSeparator) {
  std::optional<TVersionInfo> version = Version1008();
  // Captured by reference: the resets below change what the box gets at its next showing.
  TFormAbout about([&] { return version; });
  EXPECT_EQ(about.findChild<QLabel *>("LblFileVersion")->text(), "Build");

  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(BuildLine(about), "Build 1.0.0.8");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(BuildLine(about), "Build 1,0,0,8");

  QLocale::setDefault(QLocale::c());
  version->FileVersion.reset(); // the numbers stay as last read
  EXPECT_EQ(BuildLine(about), "Build 1.0.0.8");
  // Unlike missing numbers, a missing version clears the line down to "Build " and leaves the
  // texts empty.
  version.reset(); // read afresh at every showing
  EXPECT_EQ(BuildLine(about), "Build ");

  EXPECT_EQ(about.GetFileInfo(0), "");
  // Valid indexes run from 0 to 9, one for each key.
  EXPECT_THROW(about.GetFileInfo(10), std::runtime_error);
  EXPECT_THROW(about.GetFileInfo(-1), std::runtime_error);
}

TEST_F(About, WithoutFixedVersionNumbersTheBuildIsZeros) {
  auto version = Version1008();
  version.FileVersion.reset();
  TFormAbout about([&] { return std::optional(version); });
  // Nothing was read before, so there are no earlier numbers to keep, and zeros are shown. The
  // texts do not depend on the numbers.
  EXPECT_EQ(BuildLine(about), "Build 0.0.0.0");
  EXPECT_EQ(about.GetFileInfo(0), "Orvane Didavodozid");
  EXPECT_EQ(about.GetFileInfo(9), "");
}

TEST_F(About, BuiltInVersionHasTheTenKeysAndFourNumbers) {
  const auto version = BuiltInVersion();
  // Stops the test here on an empty result, since the lines below dereference it.
  ASSERT_TRUE(version);
  EXPECT_EQ(version->Texts, (std::array<std::string, 10>{"Orvane Didavodozid", "OrvaneKVX meter reader", "1.1.0.0",
                                                         "OrvaneKVX", "Copyright \u00A9 2026 Orvane Didavodozid", "",
                                                         "OrvaneKVX", "KVX Software", "1.1", ""}));
  EXPECT_EQ(version->FileVersion, (std::array<std::uint16_t, 4>{1, 1, 0, 0}));
  const std::vector<std::string> keys(TFormAbout::FileInfoKeys.begin(), TFormAbout::FileInfoKeys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                            "LegalCopyright", "LegalTradeMarks", "OriginalFilename", "ProductName",
                                            "ProductVersion", "Comments"}));
}

TEST_F(About, LinkTurnsRedUnderThePointerAndOpensTheAddress) {
  TFormAbout about(BuiltInVersion);
  about.show();
  auto *link = about.findChild<QLabel *>("LblWebsite");
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link->text().startsWith("https://"));
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  // Sent straight to the label, so the colours do not depend on where the real pointer is.
  QApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::red));
  QApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));

  UrlCatcher catcher;
  // Qt calls the slot by its name, so "open" must match the slot in UrlCatcher. While the handler
  // is set, https addresses go to the catcher and no browser starts; it is unset before the
  // catcher is destroyed.
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QTest::mouseClick(link, Qt::LeftButton);
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(link->text())});
}

TEST_F(MainForm, AboutBoxIsModalEscapeKeepsItOpenAndItReturnsWhereItWasLeft) {
  TFormMain form(Deps());
  form.show();
  form.move(100, 100);
  EXPECT_EQ(form.findChild<TFormAbout *>(), nullptr) << "built when first shown";
  TFormAbout *about = nullptr;
  bool modal = false, stillOpenAfterEsc = false;
  QPoint firstCentre, formCentre;
  // Registered before the action is triggered, because the box is worked while it is open. What
  // the callback sees goes into locals that are checked afterwards.
  OnNextModal([&](QWidget *dialog) {
    about = qobject_cast<TFormAbout *>(dialog);
    modal = about && about == form.findChild<TFormAbout *>();
    QTest::keyClick(dialog, Qt::Key_Escape);
    stillOpenAfterEsc = dialog->isVisible();
    firstCentre = dialog->frameGeometry().center();
    formCentre = form.frameGeometry().center();
    // Moves the box off centre, so that a second showing which centred it again would not match
    // the position kept in left.
    dialog->move(dialog->pos() + QPoint(30, 20));
    QTest::mouseClick(dialog->findChild<QPushButton *>("BtnOK"), Qt::LeftButton);
  });
  Child<QAction>(form, "miAbout")->trigger();
  EXPECT_TRUE(modal);
  EXPECT_TRUE(stillOpenAfterEsc);
  EXPECT_LE((firstCentre - formCentre).manhattanLength(), 4) << "centred on the main window";
  // The lines below use the pointer, which stays null if the dialog was of another type.
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(about->isVisible());
  const QPoint left = about->pos();

  QPoint second;
  OnNextModal([&](QWidget *dialog) {
    EXPECT_EQ(dialog, about) << "the same box, kept";
    second = dialog->pos();
    dialog->close(); // the close box
  });
  Child<QAction>(form, "miAbout")->trigger();
  EXPECT_EQ(second, left);
}

} // namespace
} // namespace orvane

#include "AboutTest.moc"
