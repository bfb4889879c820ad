#pragma once

#include "platform/SafeFile.h"

#include <cstdio>
#include <random>
#include <string>

// What both forms of the file writer share.
namespace orvane::safefile {

// The window's words, and the system's cause for whoever must mend it.
[[noreturn]] inline void ThrowWriteError(int systemError) {
  throw TFileError("Stream write error", FileFaultOf(systemError), SystemErrorText(systemError));
}
[[noreturn]] inline void ThrowCannotCreate(const std::string &path, int systemError) {
  throw TFileError("Cannot create file \"" + path + "\". " + SystemErrorText(systemError), FileFaultOf(systemError),
                   SystemErrorText(systemError));
}

inline std::string TemporaryName(const std::string &target) {
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return target + ".~" + suffix + ".tmp";
}

} // namespace orvane::safefile
