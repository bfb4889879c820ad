#pragma once

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

// What both forms of the file writer share.
namespace orvane::safefile {

[[noreturn]] inline void ThrowWriteError() { throw std::runtime_error("Stream write error"); }

inline std::string TemporaryName(const std::string &target) {
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return target + ".~" + suffix + ".tmp";
}

} // namespace orvane::safefile
