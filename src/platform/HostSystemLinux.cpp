/*
 * Gives the fixed answer for Linux: not under Wine.
 */
#include "platform/HostSystem.h"

namespace orvane {

bool RunningUnderWine() { return false; }

} // namespace orvane
