#include "meter/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string &path, const std::string &reason) {
  throw std::runtime_error("Cannot create file \"" + path + "\". " + reason);
}

std::string TemporarySibling(const std::string &path) {
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return path + ".~" + suffix + ".tmp";
}

} // namespace

void WriteFileReplacing(const std::string &path, std::string_view bytes) {
  std::string temp;
  std::FILE *file = nullptr;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temp = TemporarySibling(path);
    errno = 0;
    file = std::fopen(temp.c_str(), "wbx");
    if (!file && errno != EEXIST)
      break;
  }
  if (!file)
    ThrowCannotCreate(path, std::strerror(errno));

  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
#ifndef _WIN32
  written = written && ::fsync(fileno(file)) == 0;
#endif
  written = (std::fclose(file) == 0) && written;
  std::error_code ignored;
  if (!written) {
    fs::remove(temp, ignored);
    throw std::runtime_error("Stream write error");
  }

  // Keep the access rights of the file being replaced.
  const auto old = fs::status(path, ignored);
  if (fs::exists(old))
    fs::permissions(temp, old.permissions(), ignored);

  std::error_code error;
  fs::rename(temp, path, error);
  if (error) {
    fs::remove(temp, ignored);
    ThrowCannotCreate(path, error.message());
  }
}

} // namespace orvane
