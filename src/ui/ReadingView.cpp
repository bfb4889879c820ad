/*
 * Draws plain text read-only, with its own line wrapping, caret, selection and scrolling. A new
 * text, width or font rebuilds WrappedLines from measured character widths; a line is shaped into
 * a QTextLayout when painting, hit testing or a caret move first needs it, and painting drops
 * those far from the screen. Caret and Anchor are offsets into Text, and what lies between them is
 * selected. The scroll bar counts wrapped lines, so its value is the first line on screen.
 */
#include "ui/ReadingView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

constexpr int Margin = 4; // around the text, as in Qt's own text views

// The full stop, hyphen and underscore belong to words, so a double click in "-12.5" selects the
// whole number with its sign.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'; }

// A blank a line may wrap after; the no-break spaces of some locales' dates and times are not.
bool IsBreakingBlank(QChar c) { return c.isSpace() && c != u'\u00A0' && c != u'\u2007' && c != u'\u202F'; }

// What a screen reader needs of the display: its text, caret and selection.
class TReadingViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TReadingViewAccessible(TReadingView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  // The class has two bases at different addresses, so the cast to the text interface must come
  // before the pointer turns into void.
  void *interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                              : QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = state.multiLine = state.selectableText = true;
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Value ? View().toPlainText() : QAccessibleWidget::text(kind);
  }

  // There is at most one selection, with index 0; for another index, or with nothing selected,
  // both ends are 0.
  void selection(int index, int *start, int *end) const override {
    const bool any = index == 0 && selectionCount() == 1;
    *start = any ? View().selectionStart() : 0;
    *end = any ? View().selectionEnd() : 0;
  }
  int selectionCount() const override { return View().selectionStart() != View().selectionEnd() ? 1 : 0; }
  void addSelection(int start, int end) override { View().setSelection(start, end); }
  // Collapses the selection onto the caret, which stays where it is.
  void removeSelection(int) override { View().setSelection(View().cursorPosition(), View().cursorPosition()); }
  void setSelection(int, int start, int end) override { View().setSelection(start, end); }
  int cursorPosition() const override { return View().cursorPosition(); }
  void setCursorPosition(int position) override { View().setSelection(position, position); }
  // The end is exclusive: (2, 5) gives the three characters at 2, 3 and 4.
  QString text(int start, int end) const override { return View().toPlainText().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(View().toPlainText().size()); }
  // The view answers in viewport coordinates, while accessibility tools work in screen
  // coordinates; offsetAtPoint converts the other way.
  QRect characterRect(int offset) const override {
    const QRect box = View().characterRect(offset);
    return box.translated(View().viewport()->mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint &point) const override {
    return View().positionAt(View().viewport()->mapFromGlobal(point));
  }
  // The start comes last so that it is the end left on screen when the range is taller than the
  // view.
  void scrollToSubstring(int start, int end) override {
    View().ensureVisible(end);
    View().ensureVisible(start);
  }
  // The text has no formatting, so one run without attributes spans all of it.
  QString attributes(int, int *start, int *end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

private:
  TReadingView &View() const { return *static_cast<TReadingView *>(widget()); }
};

// Qt offers objects of other classes here too; null leaves them to the other factories.
QAccessibleInterface *AccessibleReadingView(const QString &className, QObject *object) {
  auto *view = qobject_cast<TReadingView *>(object);
  return view && className == QLatin1String(TReadingView::staticMetaObject.className())
             ? new TReadingViewAccessible(view)
             : nullptr;
}

} // namespace

TReadingView::TReadingView(QWidget *parent) : QAbstractScrollArea(parent) {
  // A static local is initialised once, so the factory is installed a single time however many
  // views are made.
  static const bool accessible = (QAccessible::installFactory(AccessibleReadingView), true);
  Q_UNUSED(accessible);
  // A negative width marks a character not measured yet; Advance fills it in on first use.
  LatinAdvances.fill(-1);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  verticalScrollBar()->setSingleStep(1);
  connect(&Blink, &QTimer::timeout, this, [this] {
    CaretShown = !CaretShown;
    viewport()->update();
  });
}

TReadingView::~TReadingView() = default;

void TReadingView::setPlainText(const QString &text) {
  // The old text is kept for the accessibility event at the end, which carries both. Caret and
  // anchor return to 0 before anything uses them with the new text, where the old offsets might
  // lie past the end.
  const QString replaced = std::exchange(Text, text);
  Caret = Anchor = 0;
  WantedX = -1;
  Rewrap();
  verticalScrollBar()->setValue(0);
  viewport()->update();
  TellAssistiveTools(&replaced);
}

QString TReadingView::selectedText() const { return Text.mid(selectionStart(), selectionEnd() - selectionStart()); }

void TReadingView::selectAll() {
  Anchor = 0;
  Caret = static_cast<int>(Text.size());
  ExportSelectionToSystem();
  viewport()->update();
  TellAssistiveTools();
}

// Offsets outside the text are clamped: in a text of 10 characters, (4, 50) selects from 4 to 10.
// The anchor is set before SetCaret runs, because SetCaret already reports the selection to
// assistive tools.
void TReadingView::setSelection(int anchor, int caret) {
  const int size = static_cast<int>(Text.size());
  WantedX = -1;
  Anchor = std::clamp(anchor, 0, size);
  SetCaret(std::clamp(caret, 0, size), true);
  ensureVisible(Caret);
}

QRect TReadingView::characterRect(int position) {
  if (WrappedLines.empty())
    return {};
  const int line = LineOf(position);
  const Line &wrapped = WrappedLines[static_cast<std::size_t>(line)];
  const QTextLine text = LineLayout(line).lineAt(0);
  const int offset = std::clamp(position - wrapped.Start, 0, wrapped.Length);
  const qreal from = text.cursorToX(offset);
  // At the end of a line both offsets are the same and the width is 0. In right-to-left text x
  // falls as the offset grows, hence the minimum and the absolute difference below.
  const qreal to = text.cursorToX(std::min(offset + 1, wrapped.Length));
  return QRectF(Margin + std::min(from, to), LineTop(line), std::abs(to - from), LineHeight()).toAlignedRect();
}

void TReadingView::TellAssistiveTools(const QString *replacedText) {
  if (!QAccessible::isActive())
    return;
  // The text change is announced first, so that the offsets sent after it refer to a text the
  // listener knows.
  if (replacedText) {
    QAccessibleTextUpdateEvent update(this, 0, *replacedText, Text);
    QAccessible::updateAccessibility(&update);
  }
  if (Caret != Anchor) {
    QAccessibleTextSelectionEvent selection(this, selectionStart(), selectionEnd());
    selection.setCursorPosition(Caret);
    QAccessible::updateAccessibility(&selection);
  } else {
    QAccessibleTextCursorEvent cursor(this, Caret);
    QAccessible::updateAccessibility(&cursor);
  }
}

void TReadingView::copy() const {
  if (Caret != Anchor)
    QGuiApplication::clipboard()->setText(selectedText());
}

// Some platforms, X11 among them, keep a second clipboard for the current selection, pasted with
// the middle button. An empty selection leaves its content alone.
void TReadingView::ExportSelectionToSystem() const {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (Caret != Anchor && clipboard->supportsSelection())
    clipboard->setText(selectedText(), QClipboard::Selection);
}

int TReadingView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

qreal TReadingView::AvailableWidth() const { return std::max(1, viewport()->width() - 2 * Margin); }

// At least 1, because other methods divide by it.
int TReadingView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

// Whole lines only: a viewport 100 pixels high with lines of 15 holds (100 - 8) / 15 = 6.
int TReadingView::VisibleLineCount() const { return std::max(1, (viewport()->height() - 2 * Margin) / LineHeight()); }

// The width of the character at `position`; `units` tells whether it took one
// or two UTF-16 units.
qreal TReadingView::Advance(int position, int &units) {
  const QChar c = Text[position];
  units = 1;
  // Low code units have their widths in a flat table, which saves a map lookup for the commonest
  // characters.
  if (c.unicode() < LatinAdvances.size()) {
    qreal &width = LatinAdvances[c.unicode()];
    if (width < 0)
      width = QFontMetricsF(font()).horizontalAdvance(c);
    return width;
  }
  char32_t code = c.unicode();
  // A surrogate pair is measured as one character of two units; half a pair on its own is measured
  // as it stands.
  if (c.isHighSurrogate() && position + 1 < Text.size() && Text[position + 1].isLowSurrogate()) {
    code = QChar::surrogateToUcs4(c, Text[position + 1]);
    units = 2;
  }
  const auto known = OtherAdvances.find(code);
  if (known != OtherAdvances.end())
    return known->second;
  const qreal width = QFontMetricsF(font()).horizontalAdvance(QStringView(Text).mid(position, units).toString());
  OtherAdvances.emplace(code, width);
  return width;
}

// Layouts are keyed by line number, so they must go whenever the lines are rebuilt. Each newline
// ends a paragraph and belongs to no line: "a\nb\n" gives three lines, the last one empty. Even an
// empty text gets one line.
void TReadingView::Rewrap() {
  WrappedLines.clear();
  Layouts.clear();
  WrappedWidth = viewport()->width();
  const int size = static_cast<int>(Text.size());
  int start = 0;
  for (;;) {
    const qsizetype end = Text.indexOf(u'\n', start);
    WrapParagraph(start, end < 0 ? size : static_cast<int>(end));
    if (end < 0)
      break;
    start = static_cast<int>(end) + 1;
  }
  UpdateScrollRange();
}

// Breaks after blanks where the next word would pass the right edge, and
// anywhere inside a word that is wider than the line; trailing blanks hang
// past the edge. That is how the toolkit's own text views wrap.
void TReadingView::WrapParagraph(int start, int end) {
  const std::size_t first = WrappedLines.size();
  const qreal available = AvailableWidth();
  int lineStart = start;
  int breakAt = -1;    // just after the last blank on this line
  qreal width = 0;     // of the line so far
  qreal wordWidth = 0; // of what follows breakAt
  bool beyondLatin = false;
  // Suppose 5 units of room and characters 1 wide. In "ab cdef" the blank sets breakAt to 3, and c
  // and d fill the line. At e the line {0, 3} is stored, the next line starts at 3 with "cd"
  // already 2 wide, and the rest ends up as {3, 4}.
  for (int i = start; i < end;) {
    int units = 1;
    const qreal advance = Advance(i, units);
    const QChar c = Text[i];
    beyondLatin |= c.unicode() >= 0x100;
    // A blank skips the width test below, which is what lets it hang past the edge.
    if (IsBreakingBlank(c)) {
      width += advance;
      wordWidth = 0;
      breakAt = i + units;
      i += units;
      continue;
    }
    // The second condition gives each line at least one character; without it, a character wider
    // than the view would be retried forever.
    if (width + advance > available && i > lineStart) {
      if (breakAt > lineStart) {
        WrappedLines.push_back({lineStart, breakAt - lineStart});
        lineStart = breakAt;
        width = wordWidth;
      } else {
        // No blank to break after, so the word is split just before this character.
        WrappedLines.push_back({lineStart, i - lineStart});
        lineStart = i;
        width = 0;
      }
      breakAt = -1;
      wordWidth = 0;
      continue; // this character again, on the new line
    }
    width += advance;
    wordWidth += advance;
    i += units;
  }
  // Stored even when nothing is left, so that an empty paragraph still takes up a line.
  WrappedLines.push_back({lineStart, end - lineStart});
  // Only text beyond Latin-1 can be right-to-left; the scan is skipped for a reading's digits.
  if (beyondLatin && QStringView(Text).mid(start, end - start).isRightToLeft())
    for (std::size_t i = first; i < WrappedLines.size(); ++i)
      WrappedLines[i].RightToLeft = true;
}

// With 40 lines and 12 visible the range is 0 to 28, so the last line stops at the bottom. A text
// that fits gets the range 0 to 0.
void TReadingView::UpdateScrollRange() {
  const int visible = VisibleLineCount();
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(WrappedLines.size()) - visible));
}

int TReadingView::LineOf(int position) const {
  // The last line starting at or before the position: a position where a
  // line wraps belongs to the line that follows.
  const auto after = std::upper_bound(WrappedLines.begin(), WrappedLines.end(), position,
                                      [](int p, const Line &line) { return p < line.Start; });
  return after == WrappedLines.begin() ? 0 : static_cast<int>(after - WrappedLines.begin()) - 1;
}

// Shapes the line on first use. The returned reference holds until Rewrap clears the cache or
// paintEvent drops the line.
QTextLayout &TReadingView::LineLayout(int line) {
  auto &layout = Layouts[line];
  if (!layout) {
    const Line &wrapped = WrappedLines[static_cast<std::size_t>(line)];
    layout = std::make_unique<QTextLayout>(Text.mid(wrapped.Start, wrapped.Length), font());
    QTextOption option;
    // WrapParagraph has already chosen the breaks. Only one line is created below, so text moved
    // on by a second wrapping would not be drawn.
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(wrapped.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Without AlignAbsolute, Qt swaps left and right for right-to-left text.
    option.setAlignment(wrapped.RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine text = layout->createLine();
    text.setLeadingIncluded(true);
    text.setLineWidth(AvailableWidth());
    layout->endLayout();
  }
  return *layout;
}

// Relative to the viewport, and so negative for lines scrolled off the top.
int TReadingView::LineTop(int line) const { return Margin + (line - FirstVisibleLine()) * LineHeight(); }

void TReadingView::paintEvent(QPaintEvent *event) {
  if (WrappedLines.empty())
    return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const int first = FirstVisibleLine();
  const int height = LineHeight();
  const int top = std::max(first, first + (event->rect().top() - Margin) / height);
  const int last =
      std::min(static_cast<int>(WrappedLines.size()) - 1, first + (event->rect().bottom() - Margin) / height);
  const int caretLine = LineOf(Caret);
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  for (int line = top; line <= last; ++line) {
    const Line &wrapped = WrappedLines[static_cast<std::size_t>(line)];
    QList<QTextLayout::FormatRange> selections;
    // The part of the selection on this line, then counted from the line's start: a selection from
    // 5 to 12 on a line starting at 8 becomes offset 0, length 4.
    const int from = std::max(selectionStart(), wrapped.Start);
    const int to = std::min(selectionEnd(), wrapped.Start + wrapped.Length);
    if (from < to)
      selections.append({from - wrapped.Start, to - from, selected});
    QTextLayout &layout = LineLayout(line);
    const QPointF at(Margin, LineTop(line));
    layout.draw(&painter, at, selections);
    if (line == caretLine && CaretShown && hasFocus())
      layout.drawCursor(&painter, at, Caret - wrapped.Start);
  }
  // Shaped lines far from the screen are let go.
  const int visible = VisibleLineCount();
  for (auto it = Layouts.begin(); it != Layouts.end();)
    it = (it->first < first - visible || it->first > first + 2 * visible) ? Layouts.erase(it) : std::next(it);
}

void TReadingView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // Height alone does not move the breaks, only the scroll range. When the width changes, line
  // numbers lose their meaning, so the top line is remembered by its text offset and looked up
  // again after wrapping.
  if (viewport()->width() != WrappedWidth) {
    // The line at the top stays at the top.
    const int top = WrappedLines.empty() ? 0 : WrappedLines[static_cast<std::size_t>(FirstVisibleLine())].Start;
    Rewrap();
    verticalScrollBar()->setValue(LineOf(top));
  } else {
    UpdateScrollRange();
  }
}

// Points outside the viewport are accepted, as dragging delivers them; the line is clamped to
// those that exist. The layout's answer counts from the line's start, which is added back.
int TReadingView::positionAt(QPoint point) {
  if (WrappedLines.empty())
    return 0;
  const int line = std::clamp(FirstVisibleLine() + (point.y() - Margin) / LineHeight(), 0,
                              static_cast<int>(WrappedLines.size()) - 1);
  const int offset = LineLayout(line).lineAt(0).xToCursor(point.x() - Margin);
  return WrappedLines[static_cast<std::size_t>(line)].Start + offset;
}

// Works out the target without moving the caret; the one thing it may change is WantedX.
int TReadingView::MovedPosition(Move move) {
  const int size = static_cast<int>(Text.size());
  if (WrappedLines.empty())
    return 0;
  const int line = LineOf(Caret);
  const Line &here = WrappedLines[static_cast<std::size_t>(line)];
  // The first vertical move records the caret's x in WantedX and later ones reuse it, so passing
  // through a short line does not lose the column. Other caret moves set it back to -1.
  auto toLine = [&](int target) {
    target = std::clamp(target, 0, static_cast<int>(WrappedLines.size()) - 1);
    if (WantedX < 0)
      WantedX = LineLayout(line).lineAt(0).cursorToX(Caret - here.Start);
    return WrappedLines[static_cast<std::size_t>(target)].Start + LineLayout(target).lineAt(0).xToCursor(WantedX);
  };
  // Keeps the caret out of the middle of a surrogate pair: with a pair at 4 and 5, a step forward
  // from 4 gives 6 and a step back from 6 gives 4.
  auto step = [&](int position, int by) {
    position += by;
    if (position > 0 && position < size && Text[position].isLowSurrogate())
      position += by;
    return std::clamp(position, 0, size);
  };
  int position = Caret;
  switch (move) {
  case Move::NextChar:
    return step(Caret, 1);
  case Move::PreviousChar:
    return step(Caret, -1);
  case Move::NextWord:
    // Skips the rest of the word, then the gap: in "12.5 kWh" the caret goes from 0 to 5.
    // PreviousWord skips the gap first, so from the end, 8, it also lands on 5.
    while (position < size && IsWordChar(Text[position]))
      ++position;
    while (position < size && !IsWordChar(Text[position]))
      ++position;
    return position;
  case Move::PreviousWord:
    while (position > 0 && !IsWordChar(Text[position - 1]))
      --position;
    while (position > 0 && IsWordChar(Text[position - 1]))
      --position;
    return position;
  case Move::NextLine:
    return toLine(line + 1);
  case Move::PreviousLine:
    return toLine(line - 1);
  case Move::NextPage:
    return toLine(line + VisibleLineCount());
  case Move::PreviousPage:
    return toLine(line - VisibleLineCount());
  case Move::StartOfLine:
    return here.Start;
  case Move::EndOfLine: {
    // Before the blank a wrapped line ends in, so the caret stays on this line.
    const int end = here.Start + here.Length;
    // True when the line was ended by wrapping. For "ab cdef" split as {0, 3} and {3, 4}, End on
    // the first line gives 2, since 3 already counts as the second line.
    const bool wraps = end < size && Text[end] != u'\n';
    return wraps && here.Length > 0 && Text[end - 1].isSpace() ? end - 1 : end;
  }
  case Move::StartOfDocument:
    return 0;
  case Move::EndOfDocument:
    return size;
  }
  return Caret;
}

// The position is not checked here, so callers must pass one inside the text. Keeping the anchor
// extends the selection; otherwise it collapses.
void TReadingView::SetCaret(int position, bool keepAnchor) {
  Caret = position;
  if (!keepAnchor)
    Anchor = position;
  RestartBlink();
  viewport()->update();
  TellAssistiveTools();
}

void TReadingView::ensureVisible(int position) {
  const int line = LineOf(position);
  const int first = FirstVisibleLine();
  const int visible = VisibleLineCount();
  if (line < first)
    verticalScrollBar()->setValue(line);
  else if (line >= first + visible)
    verticalScrollBar()->setValue(line - visible + 1);
}

// Shows the caret at once, so it does not vanish while it is being moved. The flash time covers a
// full on and off cycle, hence the half; at 0 or less the caret stays lit.
void TReadingView::RestartBlink() {
  CaretShown = hasFocus();
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0)
    Blink.start(flash / 2);
  else
    Blink.stop();
}

void TReadingView::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  // Each move is listed twice, plain and selecting; the flag becomes SetCaret's keepAnchor.
  static constexpr struct {
    QKeySequence::StandardKey key;
    Move move;
    bool select;
  } keys[] = {
      {QKeySequence::MoveToNextChar, Move::NextChar, false},
      {QKeySequence::SelectNextChar, Move::NextChar, true},
      {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
      {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
      {QKeySequence::MoveToNextWord, Move::NextWord, false},
      {QKeySequence::SelectNextWord, Move::NextWord, true},
      {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
      {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
      {QKeySequence::MoveToNextLine, Move::NextLine, false},
      {QKeySequence::SelectNextLine, Move::NextLine, true},
      {QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
      {QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
      {QKeySequence::MoveToNextPage, Move::NextPage, false},
      {QKeySequence::SelectNextPage, Move::NextPage, true},
      {QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
      {QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
      {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
      {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
      {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
      {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
      {QKeySequence::MoveToStartOfDocument, Move::StartOfDocument, false},
      {QKeySequence::SelectStartOfDocument, Move::StartOfDocument, true},
      {QKeySequence::MoveToEndOfDocument, Move::EndOfDocument, false},
      {QKeySequence::SelectEndOfDocument, Move::EndOfDocument, true},
  };
  // Key bindings differ between platforms and one action may have several, so each entry is tested
  // with matches().
  for (const auto &k : keys) {
    if (!event->matches(k.key))
      continue;
    const bool vertical = k.move == Move::NextLine || k.move == Move::PreviousLine || k.move == Move::NextPage ||
                          k.move == Move::PreviousPage;
    if (!vertical)
      WantedX = -1;
    SetCaret(MovedPosition(k.move), k.select);
    if (k.select)
      ExportSelectionToSystem();
    ensureVisible(Caret);
    return;
  }
  event->ignore(); // typing does nothing here; Tab and the rest go on to the window
}

void TReadingView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  WantedX = -1;
  Dragging = true;
  // Shift keeps the anchor, so the click extends the selection.
  SetCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TReadingView::mouseMoveEvent(QMouseEvent *event) {
  if (!Dragging)
    return;
  // Scrolling comes before positionAt, so the point is looked up among the lines now on screen.
  const QPoint at = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls on.
  if (at.y() < 0)
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (at.y() > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  SetCaret(positionAt(at), true);
}

void TReadingView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && Dragging) {
    Dragging = false;
    // Done on release, so a drag hands its selection over once and not at each mouse move.
    ExportSelectionToSystem();
  }
}

void TReadingView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  int from = positionAt(event->position().toPoint());
  int to = from;
  // Grows both ways from the click to the word's edges. Between two characters that are not part
  // of words neither loop moves, and the selection is empty.
  while (from > 0 && IsWordChar(Text[from - 1]))
    --from;
  while (to < Text.size() && IsWordChar(Text[to]))
    ++to;
  Anchor = from;
  SetCaret(to, true);
  ExportSelectionToSystem();
}

void TReadingView::contextMenuEvent(QContextMenuEvent *event) {
  // Built afresh each time, so the enabled states fit the current text and selection.
  QMenu menu(this);
  QAction *copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(Caret != Anchor);
  menu.addSeparator();
  QAction *all = menu.addAction(tr("Select All"), this, [this] { selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!Text.isEmpty());
  menu.exec(event->globalPos());
}

void TReadingView::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TReadingView::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The caret is hidden without focus, but the selection stays and is still painted.
  Blink.stop();
  CaretShown = false;
  viewport()->update();
}

void TReadingView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  // Measured widths and line breaks hold for one font only, so both caches are emptied before
  // wrapping again. Other changes, such as new colours, need just the repaint.
  if (event->type() == QEvent::FontChange) {
    LatinAdvances.fill(-1);
    OtherAdvances.clear();
    Rewrap();
  }
  viewport()->update();
}

// Line positions are derived from the scroll bar's value at painting time, so a repaint is enough
// and nothing needs shifting.
void TReadingView::scrollContentsBy(int, int) { viewport()->update(); }

} // namespace orvane
