/*
 * Places a window while the size of its frame may still be unknown, and corrects the result once
 * the frame is there. SetMinimumSize and Apply work with the best frame known so far and remember
 * it in AppliedFrame. The first Show event starts a timer, whose ticks compare that with the real
 * frame and make up the difference.
 */
#include "ui/WindowPlacer.h"

#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orvane {

TWindowPlacer::TWindowPlacer(QWidget &window, TMeasure measure) : QObject(&window), Window(window), Measure(measure) {
  FrameWatch.setInterval(25);
  connect(&FrameWatch, &QTimer::timeout, this, &TWindowPlacer::AdoptFrame);
  Window.installEventFilter(this);
}

void TWindowPlacer::AssumeFrame(QSize frameExtra) { AssumedFrame = frameExtra; }

QSize TWindowPlacer::Frame() const {
  const QSize own = Window.frameGeometry().size() - Window.size();
  return own.isNull() ? AssumedFrame : own;
}

QSize TWindowPlacer::DesktopSize() const {
  const QScreen *screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableVirtualGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TWindowPlacer::SetMinimumSize(QSize size) {
  const QSize inner = Measure == TMeasure::Outer ? size - Frame() : size;
  Window.resize(inner.boundedTo(DesktopSize()));
  Window.setMinimumSize(Window.size());
  AppliedFrame = Frame();
}

void TWindowPlacer::Apply(const TStoredPlacement &stored, bool onScreen) {
  if (stored.Left || stored.Top) {
    Window.move(stored.Left.value_or(Window.pos().x()), stored.Top.value_or(Window.pos().y()));
    AppliedPosition = Window.pos();
  }
  const QSize extra = Measure == TMeasure::Outer ? Frame() : QSize(0, 0);
  const QSize now = Window.size() + extra;
  QSize size(stored.Width.value_or(now.width()), stored.Height.value_or(now.height()));
  // The limit applies to the size with its frame, but resize takes the size without: a stored
  // outer 800x600 with a 10x30 frame gives 790x570.
  Window.resize(size.boundedTo(DesktopSize()) - extra);
  AppliedFrame = Frame();
  if (!onScreen)
    return;
  const QScreen *screen = QGuiApplication::screenAt(Window.pos());
  if (!screen)
    screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  // pos() is the frame's corner while size() leaves the frame out, so the frame is added before
  // fitting.
  const QRect frame = FitOnScreen(QRect(Window.pos(), Window.size() + Frame()), screen->availableGeometry());
  Window.resize(frame.size() - Frame());
  Window.move(frame.topLeft());
  AppliedPosition = frame.topLeft();
}

TPlacement TWindowPlacer::Current() const {
  const QSize size = Measure == TMeasure::Outer ? Window.frameGeometry().size() : Window.size();
  return {Window.pos().x(), Window.pos().y(), size.width(), size.height()};
}

bool TWindowPlacer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == &Window && event->type() == QEvent::Show && !Shown) {
    Shown = true;
    FrameWatch.start();
  }
  return QObject::eventFilter(watched, event);
}

void TWindowPlacer::AdoptFrame() {
  const QSize frame = Window.frameGeometry().size() - Window.size();
  // Waits for up to 80 ticks of 25 ms, about two seconds.
  if (frame.isNull() && ++FrameWatchTicks < 80)
    return;
  FrameWatch.stop();
  if (frame.isNull())
    return; // no frame came: the window is as it was placed
  const QSize delta = frame - AppliedFrame;
  if (Measure == TMeasure::Outer && !delta.isNull()) {
    // The minimum goes down first, or it would stop the resize. With 8x30 counted on and 10x40
    // found, both shrink by 2x10 and the outer size stays the same.
    Window.setMinimumSize(Window.minimumSize() - delta);
    Window.resize(Window.size() - delta);
  }
  if (AppliedPosition)
    Window.move(*AppliedPosition);
}

} // namespace orvane
