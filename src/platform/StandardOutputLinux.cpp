#include "platform/StandardOutput.h"

namespace orvane {

bool RawStandardOutput() { return true; }

} // namespace orvane
