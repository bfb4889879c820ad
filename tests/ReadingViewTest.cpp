/*
 * Checks a read-only text view from the outside. Its line breaks are compared with those Qt's
 * QTextLayout gives for the same text, font and width, and its caret, selection and scrolling are
 * driven by simulated keys, mouse events and the accessibility interface. The fixture shows a
 * fresh view for each test, because focus, painting size and hit testing need an exposed window.
 * Positions are offsets in UTF-16 units into the whole text, while scroll bar values count wrapped
 * lines.
 */
#include "ui/ReadingView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <random>

namespace orvane {
namespace {

// Values as the display shows them: one line, comma and blank between values.
QString ValueLine(int count, unsigned seed) {
  // The fixed seed repeats the same line on each run with one standard library. Another library
  // may draw other numbers, so tests must derive their expectations from the text and not from
  // literal values.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-99999, 999999);
  QString line;
  for (int i = 0; i < count; ++i) {
    const int v = value(random);
    // The remainder varies the number of decimals and so the widths: 12346 leaves 1 and is written
    // as 123.5. The last value gets a blank without a comma.
    line += QString::number(v / 100.0, 'f', v % 3) + (i + 1 < count ? ", " : " ");
  }
  return line;
}

// Computes the expected start and length of each wrapped line. Each paragraph is laid out alone,
// so its offsets are shifted by where the paragraph starts in the whole text.
std::vector<std::pair<int, int>> ToolkitLines(const QString &text, const QFont &font, qreal width) {
  std::vector<std::pair<int, int>> lines;
  int start = 0;
  // Empty parts are kept by split, so a blank line still counts: "\n\nNo Data" gives paragraphs at
  // 0, 1 and 2.
  for (const QString &paragraph : text.split(u'\n')) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Setting the width is what fits text into the line. Start and length mean nothing before
      // it, and the next createLine goes on where this one ended.
      line.setLineWidth(width);
      lines.emplace_back(start + line.textStart(), line.textLength());
    }
    layout.endLayout();
    // The extra 1 is the newline that split removed: after "Header" the next paragraph starts at
    // 7.
    start += static_cast<int>(paragraph.size()) + 1;
  }
  return lines;
}

std::vector<std::pair<int, int>> ViewLines(const TReadingView &view) {
  std::vector<std::pair<int, int>> lines;
  for (const auto &line : view.Lines())
    lines.emplace_back(line.Start, line.Length);
  return lines;
}

struct ReadingView : ::testing::Test {
  TReadingView view;
  void SetUp() override {
    view.resize(317, 239);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Text width without the 4 pixels on either side; PointOf counts from the same 4 pixels.
  qreal Available() const { return view.viewport()->width() - 8; }
  QPoint PointOf(int position) {
    // Centre of the character at position, found through the toolkit's own layout of its line.
    const auto &lines = view.Lines();
    int line = 0;
    while (line + 1 < static_cast<int>(lines.size()) && lines[line + 1].Start <= position)
      ++line;
    QTextLayout layout(view.toPlainText().mid(lines[line].Start, lines[line].Length), view.font());
    layout.beginLayout();
    QTextLine text = layout.createLine();
    layout.endLayout();
    const qreal x =
        (text.cursorToX(position - lines[line].Start) + text.cursorToX(position - lines[line].Start + 1)) / 2;
    const int height = view.fontMetrics().lineSpacing();
    return {4 + static_cast<int>(x), 4 + (line - view.FirstVisibleLine()) * height + height / 2};
  }
};

TEST_F(ReadingView, WrapsWhereTheToolkitsOwnLayoutWraps) {
  const QString header = "15/12/2026 09:41:07\n30 Min Avg\nQuantum Flux Meter\n";
  const QString texts[] = {
      header + ValueLine(48, 1),
      header + ValueLine(400, 2),
      "\n\nNo Data Available",
      header + QString(700, u'7') + ", 1.5 ",         // a word longer than a line is broken anywhere
      "a   b" + QString(200, u' ') + "c, 1234.56 \n", // blanks hang past the edge
      QStringView(u"15.12.2026\u00A009:41:07\u202FPM ").toString().repeated(12), // no wrap at no-break spaces
      "",
  };
  for (const int width : {90, 317, 533}) {
    view.resize(width, 239);
    for (const QString &text : texts) {
      view.setPlainText(text);
      // The width is read after the text is set, since a scroll bar that appears or goes changes
      // the viewport.
      EXPECT_EQ(ViewLines(view), ToolkitLines(text, view.font(), Available()))
          << "width " << width << ": " << text.left(60).toStdString();
    }
  }
}

TEST_F(ReadingView, ResizingRewrapsAndKeepsTheTopLine) {
  view.setPlainText(ValueLine(3000, 3));
  const int lines = static_cast<int>(view.Lines().size());
  view.verticalScrollBar()->setValue(lines / 2);
  // The character offset survives a new wrap; the line's index does not.
  const int top = view.Lines()[view.FirstVisibleLine()].Start;

  view.resize(200, 239);
  QApplication::processEvents();
  EXPECT_GT(view.Lines().size(), lines);
  EXPECT_EQ(ViewLines(view), ToolkitLines(view.toPlainText(), view.font(), Available()));
  const auto &now = view.Lines()[view.FirstVisibleLine()];
  // The old top character must lie inside the new top line, not necessarily at its start, because
  // the narrower lines break elsewhere.
  EXPECT_LE(now.Start, top);
  EXPECT_GT(now.Start + now.Length, top);
}

TEST_F(ReadingView, KeyboardMovesByLineAndPageAndKeepsTheCaretInView) {
  view.setPlainText("Header\n" + ValueLine(2000, 4));
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(view.cursorPosition(), 7) << "start of the values line";
  // Two steps right put the caret in column 2, so a Down that fell back to the line's start would
  // show.
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(view.cursorPosition(), view.Lines()[2].Start + 2) << "same column on the next wrapped line";

  // End stays on the wrapped line, before the blank it wraps after.
  QTest::keyClick(&view, Qt::Key_End);
  const auto &line = view.Lines()[2];
  EXPECT_EQ(view.cursorPosition(), line.Start + line.Length - 1);
  QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
  // Shift+Home selects back from where End left the caret, so the blank at the wrap is not part of
  // the selection.
  EXPECT_EQ(view.selectedText(), view.toPlainText().mid(line.Start, line.Length - 1));

  QTest::keyClick(&view, Qt::Key_PageDown);
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_GT(view.FirstVisibleLine(), 0);
  // The page step counts lines, so with 20 as the first visible line and a step of 14 the last one
  // shown is 33.
  const int caretLine = view.FirstVisibleLine() + view.verticalScrollBar()->pageStep() - 1;
  EXPECT_GE(view.cursorPosition(), view.Lines()[caretLine].Start) << "the caret is on the last line shown";
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view.cursorPosition(), view.toPlainText().size());
  EXPECT_EQ(view.FirstVisibleLine(), view.verticalScrollBar()->maximum());
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(view.selectedText(), view.toPlainText());
  EXPECT_EQ(view.FirstVisibleLine(), 0);
}

TEST_F(ReadingView, MouseSelectsAndCopies) {
  const QString text = "Header line\n12.3, 45.6, -7.89 ";
  view.setPlainText(text);
  // Two pixels left of the centre is in the character's left half, which puts the caret before it
  // and not after.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, PointOf(text.indexOf("45.6")) - QPoint(2, 0));
  QTest::mouseMove(view.viewport(), PointOf(text.indexOf("-7.89")) - QPoint(2, 0));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, PointOf(text.indexOf("-7.89")) - QPoint(2, 0));
  EXPECT_EQ(view.selectedText(), "45.6, ");

  // Shift keeps the anchor of the earlier press, before "45.6" at 18, and moves only the caret,
  // back to 7 on the line above.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(text.indexOf("line")) - QPoint(2, 0));
  EXPECT_EQ(view.selectedText(), "line\n12.3, ");

  // The click lands on the 7, yet the sign and the decimal point count as part of the word.
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, PointOf(text.indexOf("7.89")));
  EXPECT_EQ(view.selectedText(), "-7.89");
  // Emptied first, so that text left from an earlier copy cannot satisfy the check below.
  QGuiApplication::clipboard()->clear();
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "-7.89");
}

TEST_F(ReadingView, CaretSkipsBothHalvesOfACharacterBeyondTheBasicPlane) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\xA12" would
  // be read as one escape. The thermometer fills units 1 and 2, so the "2" stands at 3.
  const QString text = QString::fromUtf8("1\xF0\x9F\x8C\xA1"
                                         "2"); // 1, a thermometer, 2
  view.setPlainText(text);
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Right);
  EXPECT_EQ(view.cursorPosition(), 3);
  QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(view.selectedText(), text.mid(1, 2));
}

TEST_F(ReadingView, ScreenReadersGetTheTextCaretAndSelection) {
  const QString text = "Header\n" + ValueLine(2000, 6);
  view.setPlainText(text);
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(accessible, nullptr);
  QAccessibleTextInterface *reader = accessible->textInterface();
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(accessible->state().readOnly);
  EXPECT_EQ(reader->characterCount(), text.size());
  EXPECT_EQ(reader->text(0, 6), "Header");
  EXPECT_EQ(accessible->text(QAccessible::Value), text);

  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(reader->cursorPosition(), 1);
  ASSERT_EQ(reader->selectionCount(), 1);
  int start = -1, end = -1;
  reader->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 1));

  // A tool that selects far down the text brings it into view.
  reader->setSelection(0, text.size() - 5, text.size());
  EXPECT_EQ(view.selectedText(), text.right(5));
  EXPECT_EQ(view.FirstVisibleLine(), view.verticalScrollBar()->maximum());
  // Both calls use screen coordinates and must undo each other. The last character has a usable
  // box because the selection above scrolled it into view.
  const QRect box = reader->characterRect(text.size() - 1);
  EXPECT_EQ(reader->offsetAtPoint(box.center()), text.size() - 1);
}

TEST_F(ReadingView, NewTextStartsAtTheTopWithNothingSelected) {
  view.setPlainText(ValueLine(2000, 5));
  // Leaves a full selection and a scrolled view behind, so the checks show that setPlainText
  // resets both.
  view.selectAll();
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  view.setPlainText("Data Error...");
  EXPECT_EQ(view.FirstVisibleLine(), 0);
  EXPECT_EQ(view.cursorPosition(), 0);
  EXPECT_EQ(view.selectedText(), "");
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
  view.clear();
  EXPECT_EQ(view.toPlainText(), "");
}

} // namespace
} // namespace orvane
