#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orvane {

// Windows guards the file with its access list, which the installer's folder
// sets; what is left to check is that it can be read.
std::string ReadPrivateFile(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    throw std::runtime_error(path + ": " + std::strerror(errno));
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < 65536)
    text.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    throw std::runtime_error(path + ": cannot be read");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace orvane
