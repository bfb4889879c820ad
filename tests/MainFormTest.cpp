/*
 * Drives the main window with simulated clicks and keys against a virtual meter and checks what a
 * user would see: titles, buttons, the displayed text, the clipboard and the stored settings.
 * Replies come in through the event loop, so the tests wait for them with a time limit instead of
 * looking at once. A click that ends in a modal box returns only after that box is closed. The
 * handler that reads and closes it must therefore be installed before the click.
 */
#include "MainFormFixture.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace orvane {
namespace {

using test::AcceptNextBox;
using test::BoxSeen;
using test::OnNextModal;
using test::ProgramTitle;

TEST_F(MainForm, StartsClosedWithThePresentPortsListed) {
  TFormMain form(Deps());
  form.show();
  EXPECT_EQ(form.windowTitle(), "Unknown Meter");
  ExpectClosedState(form);
  // The port map also holds COM2, but its device is absent, so only COM1 may be listed.
  ASSERT_EQ(PortList(form)->count(), 1);
  EXPECT_EQ(PortList(form)->currentText(), "COM1");
  EXPECT_EQ(PortList(form)->itemData(0, Qt::ToolTipRole).toString(), meter->DevicePath());
  EXPECT_FALSE(Child<QAction>(form, "miSaveAs")->isEnabled());
  EXPECT_FALSE(Child<QAction>(form, "miExportClipBoard")->isEnabled());
  // Built when first used, not at start.
  EXPECT_EQ(form.findChild<QFileDialog *>(), nullptr);
  EXPECT_EQ(form.findChild<QDialog *>(), nullptr);
  EXPECT_EQ(form.frameGeometry().size(), QSize(333, 292));
  EXPECT_EQ(form.Folders().WorkDir, dir / "work/");
  // The dock sits at the control panel's right edge with a 6-pixel margin.
  auto *panel = Child<QWidget>(form, "PnlControl");
  auto *dock = Child<QWidget>(form, "PnlControlDock");
  // QRect::right() is left + width - 1, hence the extra 1. For a panel 200 wide and a dock 100
  // wide at x = 94, right() is 193, and 200 - 193 - 1 gives the margin of 6.
  EXPECT_EQ(panel->width() - dock->geometry().right() - 1, 6);
  form.resize(500, 400);
  // The layout answers the resize through events, which must run before the dock is measured
  // again.
  QApplication::processEvents();
  EXPECT_EQ(panel->width() - dock->geometry().right() - 1, 6) << "the dock follows the right edge";
}

TEST_F(MainForm, OpeningIdentifiesTheMeterAndSampleDataShowsTheReading) {
  TFormMain form(Deps());
  form.show();
  ASSERT_TRUE(OpenAndIdentify(form));
  ExpectOpenState(form);

  QTest::mouseClick(Button(form, "BtnSample"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Memo(form).contains("Sample Data"); }, 5000));
  const auto values = TVirtualMeter::Values(mkQuantum, rkSample);
  // The date and time come from the fixture's fixed clock, so the whole text can be compared, down
  // to the space after the last value.
  EXPECT_EQ(Memo(form).toStdString(), "12/15/26 09:30:00\nSample Data\nQuantum Flux Meter\n" + values[0] + ", " +
                                          values[1] + ", " + values[2] + " ");
  EXPECT_TRUE(Child<QAction>(form, "miSaveAs")->isEnabled());
  EXPECT_TRUE(Child<QAction>(form, "miExportClipBoard")->isEnabled());
  // This is all the meter was sent by opening the port and one click on the sample button, so a
  // repeated or extra command would fail here.
  EXPECT_EQ(meter->Received(), QByteArray("\b\n3\n"));

  QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);
  ExpectClosedState(form);
  EXPECT_EQ(form.windowTitle(), "Unknown Meter");
  EXPECT_EQ(Memo(form), "");
  EXPECT_FALSE(form.PortIsOpen());
  EXPECT_TRUE(Child<QAction>(form, "miSaveAs")->isEnabled()) << "the last reading can still be exported";
  Child<QAction>(form, "miExportClipBoard")->trigger();
  // The export still works from the reading that the cleared display no longer shows, and it ends
  // the last value with CR LF where the display had a space.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QString::fromStdString(values[2] + "\r\n")));
}

TEST_F(MainForm, ErrorsAppearInTheStandardBoxAndLeaveTheWindowUsable) {
  TFormMain form(Deps());
  form.show();
  // As 32-bit integers -1 and $FFFFFFFF are the same number, so both get the range error, as does
  // 70000, which does not fit in 16 bits. COM2 is mapped to an absent device and COM9 is not
  // mapped at all, yet both must give the same message.
  struct Case {
    const char *text, *message;
  } cases[] = {{"COM70000", "Range check error."},
               {"COM-1", "Range check error."},
               {"COM$FFFFFFFF", "Range check error."},
               {"COM2", "ie_BadId - Specified comport doesn't exist."},
               {"COM9", "ie_BadId - Specified comport doesn't exist."}};
  for (const auto &c : cases) {
    PortList(form)->setEditText(c.text);
    // A new record for each row makes the count of boxes start at zero again.
    BoxSeen seen;
    AcceptNextBox(seen);
    QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);
    EXPECT_EQ(seen.shown, 1) << c.text;
    EXPECT_EQ(seen.text, c.message);
    EXPECT_EQ(seen.title, ProgramTitle());
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_FALSE(form.PortIsOpen());
    ExpectClosedState(form);
  }
  // The same window must still be able to open a good port after all the failed attempts.
  PortList(form)->setEditText("COM1");
  ASSERT_TRUE(OpenAndIdentify(form));

  // A second window cannot have the port while the first holds it.
  TFormMain second(Deps());
  BoxSeen seen;
  AcceptNextBox(seen);
  QTest::mouseClick(Button(second, "BtnOpen"), Qt::LeftButton);
  EXPECT_EQ(seen.text, "ie_Open - device already open.");
  ExpectClosedState(second);
}

TEST_F(MainForm, DisplayIsReadOnlyButTheKeyboardReadsAndSelectsIt) {
  TFormMain form(Deps());
  form.show();
  ASSERT_TRUE(OpenAndIdentify(form));
  QTest::mouseClick(Button(form, "Btn30Min"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Memo(form).contains("30 Min Avg"); }, 5000));
  auto *memo = Child<TReadingView>(form, "MemoTerminal");
  memo->setFocus();
  // Taken before the keys are sent, so that the last check can show that typing changed nothing.
  const QString text = memo->toPlainText();

  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
  // Ctrl+End puts the cursor behind the last character, so three steps left with Shift must select
  // exactly the last three.
  EXPECT_EQ(memo->selectedText(), text.right(3));
  QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(memo->cursorPosition(), 0);
  QTest::keyClick(memo, Qt::Key_PageDown);
  EXPECT_GT(memo->cursorPosition(), 0);
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  QTest::keyClicks(memo, "typed");
  EXPECT_EQ(memo->toPlainText(), text) << "still read-only";
}

TEST_F(MainForm, ErrorBoxTextCanBeSelectedAndCopied) {
  TFormMain form(Deps());
  // The clipboard starts with another text, so that a copy that did nothing would be noticed.
  QGuiApplication::clipboard()->setText("before");
  QString copied;
  Qt::TextInteractionFlags flags;
  // The handler runs while ShowStandardError is waiting, and has to press OK itself or the call
  // would not return. Text and flags are copied out for the checks after the box is gone.
  OnNextModal([&](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    flags = box->textInteractionFlags();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    copied = QGuiApplication::clipboard()->text();
    box->button(QMessageBox::Ok)->click();
  });
  ShowStandardError(&form, "ie_BadId - Specified comport doesn't exist");
  // The copied text has the full stop that was not in the message passed in.
  EXPECT_EQ(copied, "ie_BadId - Specified comport doesn't exist.");
  EXPECT_TRUE(flags & Qt::TextSelectableByMouse);
}

TEST(ErrorBox, TitleAndFullStopRules) {
  // Letters after the first become small, while the first is left as it is: "x" is not raised to
  // "X".
  EXPECT_EQ(ErrorBoxTitle("OrvaneKVX"), "Orvanekvx");
  EXPECT_EQ(ErrorBoxTitle("x"), "x");
  // The rows turn on the last character. Those whose code is at most that of "." (46), here space,
  // "!", "%", ")" and "." itself, get no full stop, while "/" (47) and letters do. An empty text
  // stays empty.
  struct {
    const char *text, *shown;
  } cases[] = {{"Range check error", "Range check error."},
               {"", ""},
               {"Done.", "Done."},
               {"Why!", "Why!"},
               {"(x)", "(x)"},
               {"a/", "a/."},
               {"COM1 ", "COM1 "},
               {"50%", "50%"}};
  for (const auto &c : cases)
    EXPECT_EQ(WithFullStop(c.text), c.shown) << c.text;
}

TEST_F(MainForm, UnreadablePortNumberAsksForAPort) {
  TFormMain form(Deps());
  form.show();
  PortList(form)->setEditText("COMx");

  // The dialog no longer exists when the checks run, so the handler copies what it shows into
  // these variables.
  QStringList listed;
  QString title, labels;
  int preselected = -1;
  OnNextModal([&](QWidget *modal) {
    title = modal->windowTitle();
    for (auto *label : modal->findChildren<QLabel *>())
      labels += label->text() + "|";
    auto *list = modal->findChild<QComboBox *>();
    for (int i = 0; i < list->count(); ++i)
      listed << list->itemText(i);
    preselected = list->currentIndex();
    static_cast<QDialog *>(modal)->accept();
  });
  // COMx holds no number, so the click brings up the port dialog. Accepting its preselected entry,
  // COM1, must lead to an identified meter.
  ASSERT_TRUE(OpenAndIdentify(form));
  EXPECT_EQ(title, "Select Port");
  EXPECT_EQ(labels, "The configured serial port is not valid.|Please choose another port.|");
  EXPECT_EQ(listed, QStringList{"COM1"});
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(PortList(form)->currentText(), "COMx") << "the choice serves this opening only";
  // This click closes the port, so that the next one opens again and has to ask again.
  QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);

  // Declining the choice is an error and leaves the port closed.
  BoxSeen seen;
  // The error box appears only after the port dialog is rejected. Its handler is installed from
  // inside this one, since an earlier one would meet the port dialog as the next modal.
  OnNextModal([&](QWidget *modal) {
    AcceptNextBox(seen);
    static_cast<QDialog *>(modal)->reject();
  });
  QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);
  EXPECT_EQ(seen.text, "The ComNumber property of the TApdComPort has not been set.");
  ExpectClosedState(form);

  // With nothing to choose from, OK is a conversion error.
  ports.clear();
  // The new window finds no ports. Its list is empty, and the text shown in the edit field is a
  // notice, not an entry.
  TFormMain empty(Deps());
  EXPECT_EQ(PortList(empty)->count(), 0);
  EXPECT_EQ(PortList(empty)->currentText(), "No Ports Available");
  BoxSeen none;
  OnNextModal([&](QWidget *modal) {
    AcceptNextBox(none);
    static_cast<QDialog *>(modal)->accept();
  });
  QTest::mouseClick(Button(empty, "BtnOpen"), Qt::LeftButton);
  // With an empty list the accepted choice is an empty text, which is what the message quotes.
  EXPECT_EQ(none.text, "'' is not a valid integer value.");
  ExpectClosedState(empty);
}

TEST_F(MainForm, SettingsAreStoredAtCloseAndRestoredAtTheNextStart) {
  {
    TFormMain form(Deps());
    form.show();
    // The minimum of 333 x 292 applies to the window with its frame, while minimumSize() leaves
    // the frame out, so the difference is added back.
    EXPECT_EQ(form.minimumSize() + (form.frameGeometry().size() - form.size()), QSize(333, 292));
    form.move(40, 30);
    // resize() sets the size without the frame, so the frame is subtracted to make the outer size
    // 800 x 600, the numbers expected in the file.
    form.resize(QSize(800, 600) - (form.frameGeometry().size() - form.size()));
    auto *edit = PortList(form)->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, "COM1");
    ASSERT_TRUE(OpenAndIdentify(form));
    const QString title = form.windowTitle();
    form.close();
    EXPECT_FALSE(form.PortIsOpen()) << "closing the window closes the port";
    EXPECT_EQ(form.windowTitle(), title) << "a window on its way out shows nothing more";
  }
  // No settings file existed in this folder before, so this is the order in which the sections are
  // first written.
  EXPECT_EQ(test::ReadAll(dir / "work/Inifiles/OrvaneKVX.ini"),
            "[Position]\nTop=30\nLeft=40\n\n[Size]\nWidth=800\nHeight=600\n\n[Comport]\nLastPortUsed=COM1\n");

  ports[3] = ports[1]; // now listed twice; the stored port is the second entry
  test::WriteAll(dir / "work/Inifiles/OrvaneKVX.ini",
                 "[Position]\nTop=30\nLeft=40\n[Size]\nWidth=800\nHeight=600\n[Comport]\nLastPortUsed=COM3\n");
  TFormMain again(Deps());
  again.show();
  EXPECT_EQ(again.pos(), QPoint(40, 30));
  EXPECT_EQ(again.frameGeometry().size(), QSize(800, 600));
  EXPECT_EQ(PortList(again)->currentText(), "COM3");
}

// The minimum is in force before the stored size, so a smaller one is raised;
// a stored position is applied as it is, even off every screen; the stored
// port is shown only where the list holds it exactly.
TEST_F(MainForm, StoredPlacementAndPortAreAppliedAsTheRulesSay) {
  // A position of -1, -1 marks the rows without a stored position, where the place of the window
  // is not checked. A stored "com3" does not match COM3, and COM9 is not in the list, so both rows
  // fall back to COM1.
  struct {
    const char *stored;
    QPoint at;
    QSize size;
    const char *port;
  } cases[] = {
      {"[Position]\nTop=-4000\nLeft=9000\n[Size]\nWidth=200\nHeight=100\n", {9000, -4000}, {333, 292}, "COM1"},
      {"[Position]\nTop=0\nLeft=0\n[Size]\nWidth=800\nHeight=600\n[Comport]\nLastPortUsed=COM3\n",
       {0, 0},
       {800, 600},
       "COM3"},
      {"[Comport]\nLastPortUsed=com3\n", {-1, -1}, {333, 292}, "COM1"},
      {"[Comport]\nLastPortUsed=COM9\n", {-1, -1}, {333, 292}, "COM1"},
  };
  // COM3 shares the device of COM1, which makes it a present port and puts it in the list.
  ports[3] = ports[1];
  for (const auto &c : cases) {
    // The file has to be in place before the window is built and shown, since this is the stored
    // state it restores.
    test::WriteAll(dir / "work/Inifiles/OrvaneKVX.ini", c.stored);
    TFormMain form(Deps());
    form.show();
    if (c.at != QPoint(-1, -1)) {
      EXPECT_EQ(form.pos(), c.at) << c.stored;
    }
    EXPECT_EQ(form.frameGeometry().size(), c.size) << c.stored;
    EXPECT_EQ(PortList(form)->currentText(), c.port) << c.stored;
  }
}

TEST_F(MainForm, StoredSizeIsKeptWithinTheDesktop) {
  test::WriteAll(dir / "work/Inifiles/OrvaneKVX.ini", "[Size]\nWidth=99999999\nHeight=99999999\n");
  TFormMain form(Deps());
  form.show();
  // The limit spans all screens together, less what the desktop reserves, so the test fits
  // machines with one screen or several.
  const QSize desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry().size();
  EXPECT_EQ(form.frameGeometry().size(), desktop);
  form.close();
  // The sections already in the file keep their place and the new ones follow, so [Size] comes
  // first here, unlike in a newly made file. No port is opened or typed in this run, and the
  // notice is then expected as LastPortUsed.
  EXPECT_EQ(test::ReadAll(dir / "work/Inifiles/OrvaneKVX.ini"),
            "[Size]\nWidth=" + std::to_string(desktop.width()) + "\nHeight=" + std::to_string(desktop.height()) +
                "\n\n[Position]\nTop=" + std::to_string(form.pos().y()) + "\nLeft=" + std::to_string(form.pos().x()) +
                "\n\n[Comport]\nLastPortUsed=No Ports Available\n");
}

TEST_F(MainForm, EndlessReplyIsHeldAtTheCapAndEndsAsDataError) {
  TMeterFaults faults;
  // This is 3 * 1048576 = 3145728 bytes. It has to stay above MaxReplySize, or the cap would not
  // be reached.
  faults.FloodBytes = 3 << 20;
  UseMeter(faults);
  TFormMain form(Deps());
  form.show();
  ASSERT_TRUE(OpenAndIdentify(form));
  QTest::mouseClick(Button(form, "BtnDaily"), Qt::LeftButton);
  std::size_t largest = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The condition is polled many times, so the largest size seen on the way is kept. A
        // buffer that grew too far and was cut back later could then show up too.
        largest = std::max(largest, form.Record().GetBufferText().size());
        return Memo(form).contains("Data Error...");
      },
      30000));
  // Equality shows both that the reply did reach the cap and that no poll saw it go beyond.
  EXPECT_EQ(largest, TOrvaneData::MaxReplySize);
  EXPECT_EQ(form.Record().GetBufferText().size(), TOrvaneData::MaxReplySize);
  EXPECT_EQ(Memo(form), "12/15/26 09:30:00\nDaily Totals\nQuantum Flux Meter\nData Error...");
  // A reply that ended as a data error is no reading, so there must be nothing to export.
  EXPECT_FALSE(Child<QAction>(form, "miSaveAs")->isEnabled());
  EXPECT_FALSE(Child<QAction>(form, "miExportClipBoard")->isEnabled());
}

TEST_F(MainForm, LosingTheMeterClosesThePortAndSaysSoOnce) {
  TMeterFaults faults;
  faults.HangUpMidReply = true;
  UseMeter(faults);
  TFormMain form(Deps());
  form.show();
  ASSERT_TRUE(OpenAndIdentify(form));
  BoxSeen seen;
  // The box comes from the loss of the device and not from the click itself, so the handler waits
  // for it while the event loop runs.
  AcceptNextBox(seen);
  QTest::mouseClick(Button(form, "Btn30Min"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.shown == 1; }, 5000));
  ExpectClosedState(form);
  EXPECT_EQ(form.windowTitle(), "Unknown Meter");
  EXPECT_TRUE(seen.text.contains("disconnected")) << seen.text.toStdString();
  // A further 100 ms of events gives a late second report the time to appear.
  QTest::qWait(100);
  EXPECT_EQ(seen.shown, 1);
}

TEST_F(MainForm, ReadingArrivesWhileAModalBoxIsOpen) {
  TMeterFaults faults;
  faults.Paced = true;
  UseMeter(faults);
  TFormMain form(Deps());
  form.show();
  ASSERT_TRUE(OpenAndIdentify(form));
  QTest::mouseClick(Button(form, "BtnDaily"), Qt::LeftButton);
  bool arrivedUnderBox = false;
  // The wait runs inside the box's own event loop, before OK is pressed. If the reading arrives
  // there, the port is still being served while the box blocks the window.
  OnNextModal([&](QWidget *modal) {
    arrivedUnderBox = QTest::qWaitFor([&] { return Memo(form).contains("Daily Totals"); }, 5000);
    static_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
  });
  // The box opens right after the request was sent, so the reply is still to come.
  ShowStandardError(&form, "a box over the window");
  EXPECT_TRUE(arrivedUnderBox);
}

TEST_F(MainForm, OpeningTheDropDownRefreshesThePortsAndKeepsTheText) {
  TFormMain form(Deps());
  form.show();
  TVirtualMeter pluggedIn(mkOxygen);
  // The port is added after the window was built, so it can enter the list only through a refresh.
  ports[4] = pluggedIn.DevicePath().toStdString();
  // This text matches no entry, so a refresh that selected one of the ports would be noticed.
  PortList(form)->setEditText("COM12");
  PortList(form)->showPopup();
  PortList(form)->hidePopup();
  // COM1 and the new COM4 are listed; COM2 is still left out because its device is absent.
  ASSERT_EQ(PortList(form)->count(), 2);
  EXPECT_EQ(PortList(form)->itemText(1), "COM4");
  EXPECT_EQ(PortList(form)->itemData(1, Qt::ToolTipRole).toString(), pluggedIn.DevicePath());
  EXPECT_EQ(PortList(form)->currentText(), "COM12");
}

} // namespace
} // namespace orvane
