#include "logger/ReadingOutput.h"

namespace orvane {

const char *StatusText(TMeterStatus status) { return status == TMeterStatus::Online ? "online" : "unreachable"; }

} // namespace orvane
