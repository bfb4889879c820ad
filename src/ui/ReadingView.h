#pragma once

#include <QAbstractScrollArea>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orvane {

// A read-only text view that wraps long lines at its right edge. A reading's
// values are one line of up to a million characters: the view measures it
// from a table of character widths and shapes only the lines on screen, so
// a long reading costs little more per byte than a short one, and holds no
// glyphs for lines nobody looks at.
//
// The keyboard and the mouse move a caret and select as in any read-only
// text: arrows, Home/End, Page Up/Down, Ctrl+Home/End, Shift to select,
// Ctrl+A, Ctrl+C, drag, double-click for a word.
class TReadingView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TReadingView(QWidget *parent = nullptr);
  ~TReadingView() override;

  void setPlainText(const QString &text);
  QString toPlainText() const { return Text; }
  void clear() { setPlainText(QString()); }

  int cursorPosition() const { return Caret; }
  QString selectedText() const;
  void selectAll();
  void copy() const;
  // Selects from anchor to caret and shows the caret; positions are clamped to the text.
  void setSelection(int anchor, int caret);
  int selectionStart() const { return std::min(Caret, Anchor); }
  int selectionEnd() const { return std::max(Caret, Anchor); }
  // The character's box in the viewport, and the position nearest a viewport point.
  QRect characterRect(int position);
  int positionAt(QPoint point);
  // Scrolls as little as needed to show the line holding the position.
  void ensureVisible(int position);

  // The wrapped lines as (start, length) in the text, for tests.
  struct Line {
    int Start = 0;
    int Length = 0; // without the line break that may follow
    bool RightToLeft = false;
  };
  const std::vector<Line> &Lines() const { return WrappedLines; }
  int FirstVisibleLine() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void changeEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  enum class Move {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    StartOfLine,
    EndOfLine,
    StartOfDocument,
    EndOfDocument
  };

  void Rewrap();
  void WrapParagraph(int start, int end);
  qreal Advance(int position, int &units);
  qreal AvailableWidth() const;
  int LineHeight() const;
  int VisibleLineCount() const;
  void UpdateScrollRange();
  int LineOf(int position) const;
  QTextLayout &LineLayout(int line);
  int LineTop(int line) const;
  int MovedPosition(Move move);
  void SetCaret(int position, bool keepAnchor);
  void RestartBlink();
  void ExportSelectionToSystem() const;
  void TellAssistiveTools(const QString *replacedText = nullptr);

  QString Text;
  std::vector<Line> WrappedLines;
  std::map<int, std::unique_ptr<QTextLayout>> Layouts; // shaped lines, only around the screen
  std::array<qreal, 256> LatinAdvances{};              // negative until measured
  std::unordered_map<char32_t, qreal> OtherAdvances;
  int Caret = 0;
  int Anchor = 0;
  qreal WantedX = -1; // kept while moving up and down
  bool CaretShown = false;
  bool Dragging = false;
  int WrappedWidth = -1;
  QTimer Blink;
};

} // namespace orvane
