#pragma once

#include <QIcon>

namespace orvane {

// The application icon, in the sizes desktops ask for (16 to 256 pixels). Each
// size is read from its own picture when it is first asked for, so a window
// pays only for the sizes its desktop shows.
QIcon AppIcon();

} // namespace orvane
