#pragma once

#include <QRect>

#include <algorithm>

namespace orvane {

// The window's outer rectangle moved, and shrunk where it must be, so that it
// lies wholly on the available part of a screen: a window placed partly off
// the screen is one its user may never get hold of.
inline QRect FitOnScreen(QRect frame, const QRect &available) {
  frame.setWidth(std::min(frame.width(), available.width()));
  frame.setHeight(std::min(frame.height(), available.height()));
  frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
  frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
  return frame;
}

} // namespace orvane
