#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::string ReadPrivateFile(const std::string &path) {
  const auto fail = [&](const std::string &why) { throw std::runtime_error(path + ": " + why); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(std::strerror(errno));
  struct stat info {};
  std::string text;
  char chunk[4096];
  ssize_t n = 0;
  const bool statted = ::fstat(fd, &info) == 0;
  while (statted && S_ISREG(info.st_mode) && (n = ::read(fd, chunk, sizeof chunk)) > 0 && text.size() < 65536)
    text.append(chunk, static_cast<std::size_t>(n));
  const int readError = n < 0 ? errno : 0;
  ::close(fd);
  if (!statted || !S_ISREG(info.st_mode))
    fail("not a regular file");
  if (readError != 0)
    fail(std::strerror(readError));
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0)
    fail("other users may read it; make it readable by its owner alone (chmod 600)");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace orvane
