#pragma once

#include "settings/WindowSettings.h"

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <optional>

class QWidget;

namespace orvane {

// Puts a window where its settings say and reads back where it is. Sizes are
// counted as the settings count them: with the frame (outer) or without it
// (inner). A size never exceeds the available desktop: a stored size of
// millions of pixels would take gigabytes and freeze the desktop. Some
// desktops add the frame a little after the window appears; once it is
// known, the window is given again the position and outer size it was
// meant to have, so they do not drift from one run to the next.
class TWindowPlacer : public QObject {
  Q_OBJECT
public:
  enum class TMeasure { Outer, Inner };

  TWindowPlacer(QWidget &window, TMeasure measure);

  // The frame to count on until the window shows its own, as the frame of
  // another window; without one, the frame the window has now.
  void AssumeFrame(QSize frameExtra);
  // The window takes this size and can grow but never shrink below it.
  void SetMinimumSize(QSize size);
  // What is stored is applied, what is missing stays as it is. A stored
  // position is applied as it is, even off every screen, unless `onScreen`
  // asks for the whole window to lie on the available part of a screen.
  void Apply(const TStoredPlacement &stored, bool onScreen);
  TPlacement Current() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QSize Frame() const;
  QSize DesktopSize() const;
  void AdoptFrame();

  QWidget &Window;
  TMeasure Measure;
  QSize AssumedFrame{0, 0};
  QSize AppliedFrame{0, 0}; // the frame counted on when the window was last placed
  std::optional<QPoint> AppliedPosition;
  QTimer FrameWatch;
  int FrameWatchTicks = 0;
  bool Shown = false;
};

} // namespace orvane
