#include "platform/SafeFile.h"
#include "platform/SafeFileParts.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

using safefile::TemporaryName;
using safefile::ThrowCannotCreate;
using safefile::ThrowWriteError;

TFileFault FileFaultOf(int systemError) {
  switch (systemError) {
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return TFileFault::NoSpace;
  case EACCES:
  case EPERM:
    return TFileFault::NoPermission;
  case EROFS:
    return TFileFault::ReadOnly;
  default:
    return TFileFault::Other;
  }
}

std::string SystemErrorText(int systemError) { return std::strerror(systemError); }

namespace {

std::string Folder(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends in; it need not exist yet.
std::string FollowLinks(const std::string &path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return current;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0)
      ThrowCannotCreate(path, errno);
    target.resize(static_cast<std::size_t>(n));
    current = target.starts_with('/') ? target : Folder(current) + "/" + target;
  }
  ThrowCannotCreate(path, ELOOP);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0)
      errno = ENOSPC; // a file that takes no byte is full
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncFolder(const std::string &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Overwrites the file itself: what keeps its inode, links, owner and extras.
void WriteInPlace(const std::string &path, const std::string &target, const struct stat &old, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC); // not truncated until it opened
  if (fd < 0)
    ThrowCannotCreate(path, errno);
  bool written = WriteAll(fd, bytes);
  if (S_ISREG(old.st_mode))
    written = written && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  const int error = errno;
  written = ::close(fd) == 0 && written;
  if (!written)
    ThrowWriteError(error);
}

// A new, empty file beside the target with the given mode, or -1 with errno.
int CreateSibling(const std::string &target, mode_t mode, std::string &temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = TemporaryName(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

} // namespace

void WriteFileReplacing(const std::string &path, std::string_view bytes) {
  const std::string target = FollowLinks(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode))
      ThrowCannotCreate(path, EISDIR);
    // The check a plain write would meet, with the effective user's rights.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      ThrowCannotCreate(path, errno);
    // Devices and pipes are written, never replaced; so are files with other names.
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1)
      return WriteInPlace(path, target, old, bytes);
  }

  std::string temp;
  const int fd = CreateSibling(target, exists ? (old.st_mode & 07777) : 0666, temp);
  if (fd < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM))
      return WriteInPlace(path, target, old, bytes); // the folder takes no new file
    ThrowCannotCreate(path, error);
  }
  const auto discard = [&] {
    ::close(fd);
    ::unlink(temp.c_str());
  };

  if (exists) {
    // chown before chmod: a change of owner clears the set-id bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid); // a member may still keep the group
    struct stat made {};
    const bool kept = ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if (!kept) {
      // Replacing would hand someone else's file to this user.
      discard();
      return WriteInPlace(path, target, old, bytes);
    }
    ::fchmod(fd, old.st_mode & 07777);
  }

  bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && written) {
    error = errno;
    written = false;
  }
  if (!written) {
    ::unlink(temp.c_str());
    ThrowWriteError(error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    ThrowCannotCreate(path, error);
  }
  SyncFolder(Folder(target));
}

void AppendDurably(const std::string &path, std::string_view bytes, int newFileMode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(newFileMode));
  if (fd < 0)
    ThrowCannotCreate(path, errno);
  struct stat before {};
  const bool statted = ::fstat(fd, &before) == 0;
  if (statted && WriteAll(fd, bytes) && ::fsync(fd) == 0 && ::close(fd) == 0) {
    if (before.st_size == 0)
      SyncFolder(Folder(path)); // a new file's name must last as well as its bytes
    return;
  }
  const int error = errno;
  if (statted)
    (void)!::ftruncate(fd, before.st_size); // no half record stays behind
  ::close(fd);
  ThrowWriteError(error);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace orvane
