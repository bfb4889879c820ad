/*
 * Drives the main form's Save As and clipboard export as a user would and compares the file, the
 * clipboard and the memo. Apart from the last test, which feeds a protocol object directly, a test
 * shows a form, takes a reading and then triggers a menu action. A modal window runs its own event
 * loop inside trigger() or close(), so its handler must be registered with OnNextModal before that
 * call. Where one window leads to another, the first handler registers the next one before it
 * clicks. Files go below work/Data in the fixture's folder.
 */
#include "MainFormFixture.h"

#include "CoreFakes.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>

#include <clocale>
#include <cstdlib>
#include <optional>
#ifndef _WIN32
#include <iconv.h>
#endif

namespace orvane {
namespace {

using test::AcceptNextBox;
using test::BoxSeen;
using test::OnNextModal;
using test::ReadAll;

class Export : public MainForm {
protected:
  // Opens the port and takes one reading of the kind.
  void TakeReading(TFormMain &form, const char *button, const char *caption) {
    if (!form.PortIsOpen()) {
      ASSERT_TRUE(OpenAndIdentify(form));
    }
    QTest::mouseClick(Button(form, button), Qt::LeftButton);
    // The answer arrives through the event loop, which qWaitFor keeps running for up to 5 seconds.
    // A caption still in the memo from before would end the wait at once, so a loop has to use
    // another kind each time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Memo(form).contains(caption); }, 5000));
  }
  // As the user would: the name typed into the dialog's file name field.
  static void TypeFileName(QFileDialog *dialog, const QString &path) {
    // The lookup by object name finds the field only in Qt's own dialog; a native one has no such
    // child and the check below fails.
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(path);
  }
  static QAction *SaveAs(TFormMain &form) { return Child<QAction>(form, "miSaveAs"); }

  // Saves through the dialog under the name given; answers an overwrite question with Yes.
  static void SaveAsThroughDialog(TFormMain &form, const QString &path) {
    QPointer<QTimer> questionWatch;
    OnNextModal([path, &questionWatch](QWidget *modal) {
      auto *dialog = qobject_cast<QFileDialog *>(modal);
      ASSERT_NE(dialog, nullptr);
      // accept() opens the overwrite question and waits in it, so this handler has to be in place
      // first.
      questionWatch = OnNextModal([](QWidget *question) {
        if (auto *box = qobject_cast<QMessageBox *>(question); box && box->text().contains("already exists"))
          box->button(QMessageBox::Yes)->click();
      });
      TypeFileName(dialog, path);
      // QFileDialog::accept is protected; through the base class the same virtual function can be
      // called.
      static_cast<QDialog *>(dialog)->accept();
    });
    SaveAs(form)->trigger();
    // A handler still waiting would otherwise take the next modal window of the test for its
    // question.
    delete questionWatch; // no question when the file is new
  }
};

TEST_F(Export, DialogProposesTheRequestsFileInTheDataFolderEvenIfCancelled) {
  TFormMain form(Deps());
  form.show();
  const std::string dataDir = dir / "work/Data/";
  struct {
    const char *button, *caption, *proposed;
  } cases[] = {{"BtnSample", "Sample Data", "Sample.csv"},
               {"Btn30Min", "30 Min Avg", "30Min.csv"},
               {"BtnDaily", "Daily Totals", "Daily.csv"}};
  for (const auto &c : cases) {
    // The folder is removed before each round, so finding it afterwards shows that Save As made it
    // again.
    std::filesystem::remove_all(dataDir);
    TakeReading(form, c.button, c.caption);
    QString directory, selected, filter;
    QStringList filters, shownFilters;
    bool confirms = false;
    OnNextModal([&](QWidget *modal) {
      auto *dialog = qobject_cast<QFileDialog *>(modal);
      ASSERT_NE(dialog, nullptr);
      directory = dialog->directory().absolutePath() + "/";
      selected = dialog->selectedFiles().value(0);
      filters = dialog->nameFilters();
      filter = dialog->selectedNameFilter();
      if (auto *types = dialog->findChild<QComboBox *>("fileTypeCombo"))
        for (int i = 0; i < types->count(); ++i)
          shownFilters << types->itemText(i);
      // A default suffix would be added to a typed name without a dot, so it must be empty for
      // such names to stay as typed.
      confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite) && dialog->defaultSuffix().isEmpty();
      dialog->reject();
    });
    SaveAs(form)->trigger();
    EXPECT_EQ(directory.toStdString(), dataDir);
    EXPECT_EQ(selected.toStdString(), dataDir + c.proposed);
    EXPECT_EQ(filters.size(), 2);
    EXPECT_EQ(shownFilters, (QStringList{"Comma Separated Values", "Any File (*.*)"}));
    EXPECT_EQ(filter, "Comma Separated Values") << "the first filter is selected";
    EXPECT_TRUE(confirms);
    EXPECT_TRUE(std::filesystem::is_directory(dataDir)) << "made before the dialog, kept after cancel";
    EXPECT_TRUE(std::filesystem::is_empty(dataDir)) << "nothing written on cancel";
  }
}

TEST_F(Export, AnyFileListsNamesWithoutADot) {
  TFormMain form(Deps());
  form.show();
  TakeReading(form, "BtnSample", "Sample Data");
  test::WriteAll(dir / "work/Data/plain", "x");
  test::WriteAll(dir / "work/Data/old.csv", "x");
  QStringList listedAsCsv, listedAsAny;
  const auto listed = [](QFileDialog *dialog) {
    QStringList names;
    auto *view = dialog->findChild<QAbstractItemView *>("listView");
    // The file system model fills in the background, so the first row may come late; the short
    // wait after it leaves time for the others. EXPECT is used because an ASSERT cannot return
    // from a lambda that yields a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 3000));
    QTest::qWait(50);
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
      names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
  };
  OnNextModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    listedAsCsv = listed(dialog);
    // Filter 1 is the Any File entry. The glob *.* would match only names with a dot, so plain
    // appearing here shows that it is not applied literally.
    dialog->selectNameFilter(dialog->nameFilters().value(1));
    listedAsAny = listed(dialog);
    dialog->reject();
  });
  SaveAs(form)->trigger();
  EXPECT_EQ(listedAsCsv, QStringList{"old.csv"});
  EXPECT_EQ(listedAsAny, (QStringList{"old.csv", "plain"}));
}

TEST_F(Export, SavedFileHoldsExactlyTheExportBytesAndReplacesTheOldOne) {
  TFormMain form(Deps());
  form.show();
  TakeReading(form, "BtnSample", "Sample Data");
  const std::string file = dir / "work/Data/Sample.csv";
  // The old content is far longer than the export, so a write that did not shorten the file would
  // leave a tail of o behind.
  test::WriteAll(file, std::string(10000, 'o'));
  SaveAsThroughDialog(form, QString::fromStdString(file));

  const auto values = TVirtualMeter::Values(mkQuantum, rkSample);
  EXPECT_EQ(ReadAll(file), "12/15/26 09:30:00\r\nSample Data\r\nQuantum Flux Meter\r\n" + values[0] + "\r\n" +
                               values[1] + "\r\n" + values[2] + "\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "work/Data"), {}), 1) << "no temporary left";

  // A name without extension gets none.
  SaveAsThroughDialog(form, QString::fromStdString(dir / "work/Data/plain"));
  EXPECT_TRUE(std::filesystem::exists(dir / "work/Data/plain"));
}

#ifndef _WIN32
TEST_F(Export, FailedSaveKeepsTheOldFileAndShowsTheError) {
  TFormMain form(Deps());
  form.show();
  TakeReading(form, "BtnDaily", "Daily Totals");
  const std::string file = dir / "work/Data/Daily.csv";
  test::WriteAll(file, "the old reading");

  BoxSeen seen;
  std::optional<test::FileSizeLimit> diskFull;
  OnNextModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    OnNextModal([&](QWidget *question) {
      // The three steps keep a strict order: the error box's handler is registered, the limit
      // starts, then Yes begins the save. A limit set earlier could hit other writes, and one set
      // after the click would come too late.
      AcceptNextBox(seen);
      diskFull.emplace(8); // the disk fills up just as the user confirms
      static_cast<QMessageBox *>(question)->button(QMessageBox::Yes)->click();
    });
    TypeFileName(dialog, QString::fromStdString(file));
    static_cast<QDialog *>(dialog)->accept();
  });
  SaveAs(form)->trigger();
  diskFull.reset();

  EXPECT_EQ(seen.text, "Stream write error.");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(ReadAll(file), "the old reading");
  EXPECT_TRUE(SaveAs(form)->isEnabled()) << "nothing else changes";
  EXPECT_TRUE(form.PortIsOpen());
}
#endif

TEST_F(Export, DataFolderThatCannotBeMadeIsReportedAndTheDialogStillOpens) {
  // A plain file named work makes it impossible to create work/Data below it.
  test::WriteAll(dir.path / "work", "a file where the working folder should be");
  TFormMain form(Deps());
  form.show();
  TakeReading(form, "BtnSample", "Sample Data");
  QString errorTitle, errorText;
  bool dialogShown = false;
  OnNextModal([&](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    ASSERT_NE(box, nullptr);
    errorTitle = box->windowTitle();
    errorText = box->text();
    OnNextModal([&](QWidget *next) {
      dialogShown = qobject_cast<QFileDialog *>(next) != nullptr;
      static_cast<QDialog *>(next)->reject();
    });
    box->button(QMessageBox::Ok)->click();
  });
  SaveAs(form)->trigger();
  EXPECT_EQ(errorTitle, "Error");
  EXPECT_EQ(errorText.toStdString(), "Could not create: " + dir / "work/Data/");
  EXPECT_TRUE(dialogShown);

  // Its settings cannot be stored either: said once for the folder, once for the file.
  BoxSeen folderBox, fileBox;
  // Closing the form brings two boxes in a row. This handler reads the first itself and leaves the
  // second, which appears after the click, to AcceptNextBox.
  OnNextModal([&](QWidget *modal) {
    AcceptNextBox(fileBox);
    folderBox.title = modal->windowTitle();
    folderBox.text = static_cast<QMessageBox *>(modal)->text();
    static_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
  });
  form.close();
  EXPECT_EQ(folderBox.title, "Error");
  EXPECT_EQ(folderBox.text.toStdString(), "Could not create: " + dir / "work/Inifiles/");
  EXPECT_EQ(fileBox.text.toStdString(), "Unable to write to " + dir / "work/Inifiles/OrvaneKVX.ini.");
  EXPECT_EQ(fileBox.title, test::ProgramTitle());
  EXPECT_FALSE(form.PortIsOpen()) << "the port is closed all the same";
}

#ifndef _WIN32
// The header's date and time come in the locale's own encoding: the screen and
// the clipboard must show the very text that the saved file holds.
TEST_F(Export, ClipboardAndDisplayAreTheSavedFileDecodedInTheLocale) {
  // The two cases differ in the charmap: in UTF-8 the file's bytes are already the expected text,
  // while EUC-JP bytes have to be converted before they can be compared.
  struct {
    const char *source, *charmap, *name, *header;
  } cases[] = {{"ko_KR", "UTF-8", "ko_KR.UTF-8", "2026년 12월 15일 09시 30분 00초"},
               {"ja_JP", "EUC-JP", "ja_JP.EUC-JP", "2026年12月15日 09時30分00秒"}};
  const std::string locales = dir / "locales";
  std::filesystem::create_directories(locales);
  ::setenv("LOCPATH", locales.c_str(), 1);
  for (const auto &c : cases) {
    // The locale is compiled into the test's own folder, where LOCPATH makes the C library look,
    // so the machine needs localedef and its sources but not the finished locale.
    const std::string made = "localedef -i " + std::string(c.source) + " -f " + c.charmap + " '" + locales + "/" +
                             c.name + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    ASSERT_NE(std::setlocale(LC_ALL, c.name), nullptr) << c.name;

    TFormMain form(Deps());
    form.show();
    TakeReading(form, "BtnSample", "Sample Data");
    EXPECT_TRUE(Memo(form).startsWith(QString::fromUtf8(c.header) + "\nSample Data\n")) << Memo(form).toStdString();
    Child<QAction>(form, "miExportClipBoard")->trigger();
    const std::string file = dir / "work/Data/Sample.csv";
    SaveAsThroughDialog(form, QString::fromStdString(file));

    // The file holds the locale's bytes; decoded, they are the clipboard.
    const std::string bytes = ReadAll(file);
    iconv_t toUtf8 = ::iconv_open("UTF-8", c.charmap);
    // Four output bytes for each input byte are ample: a two-byte EUC-JP kanji becomes three bytes
    // in UTF-8, and UTF-8 input keeps its length.
    std::string utf8(bytes.size() * 4, '\0');
    char *in = const_cast<char *>(bytes.data()), *out = utf8.data();
    std::size_t inLeft = bytes.size(), outLeft = utf8.size();
    ASSERT_NE(::iconv(toUtf8, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    ::iconv_close(toUtf8);
    // outLeft is the unused rest of the buffer, so the subtraction leaves just the converted
    // bytes.
    utf8.resize(utf8.size() - outLeft);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(utf8));
    EXPECT_TRUE(utf8.starts_with(c.header)) << utf8;
    std::filesystem::remove(file);
  }
  // The locale belongs to the whole process; later tests would otherwise get Japanese dates.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}
#endif

TEST_F(Export, ClipboardGetsTheLastReadingEvenAfterThePortIsClosed) {
  TFormMain form(Deps());
  form.show();
  TakeReading(form, "Btn30Min", "30 Min Avg");
  QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);
  ASSERT_FALSE(form.PortIsOpen());
  // Known other text makes sure the check below cannot pass on an earlier copy.
  QGuiApplication::clipboard()->setText("something else");
  auto *exportAction = Child<QAction>(form, "miExportClipBoard");
  ASSERT_TRUE(exportAction->isEnabled());
  exportAction->trigger();
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_EQ(text.toStdString(), ExportText(form.Record().GetReading()));
  EXPECT_TRUE(text.startsWith("12/15/26 09:30:00\r\n30 Min Avg\r\nQuantum Flux Meter\r\n"));
  // Three header lines and 48 half-hour values, a full day, each end in CRLF: 51 in all.
  EXPECT_EQ(text.count("\r\n"), 3 + 48);

  // Save As delivers the same after the close.
  SaveAsThroughDialog(form, QString::fromStdString(dir / "work/Data/30Min.csv"));
  EXPECT_EQ(QString::fromStdString(ReadAll(dir / "work/Data/30Min.csv")), text);
}

TEST_F(Export, BytesAfterTheEndByteReachTheExportButNotTheDisplay) {
  TFormMain form(Deps());
  form.show();
  // A protocol object of the test's own, on a queue in place of a port, drives the form's view, so
  // the test decides exactly where the stream of bytes is cut.
  test::QueuePort port;
  TOrvaneData record(mkQuantum);
  TMeterProtocol protocol(record, form.MeterView(), port);
  protocol.TakeBytes("\b");
  protocol.RequestReading(rkSample);
  protocol.TakeBytes("\r\n7\r\n\x1a");
  // The reading ends with 0x1a, and the memo is noted at that point; the 8 that follows must leave
  // it unchanged yet appear in the export.
  const QString shown = Memo(form);
  protocol.TakeBytes("8\r\n");
  EXPECT_EQ(Memo(form), shown);
  QGuiApplication::clipboard()->setText("something else");
  Child<QAction>(form, "miExportClipBoard")->trigger();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith("\r\nSample Data\r\nQuantum Flux Meter\r\n7\r\n8\r\n"))
      << QGuiApplication::clipboard()->text().toStdString();
}

} // namespace
} // namespace orvane
