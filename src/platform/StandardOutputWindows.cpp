#include "platform/StandardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace orvane {

bool RawStandardOutput() {
  std::fflush(stdout);
  return _setmode(_fileno(stdout), _O_BINARY) != -1;
}

} // namespace orvane
