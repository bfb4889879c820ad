#include "meter/SafeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

[[noreturn]] void ThrowWriteError() { throw std::runtime_error("Stream write error"); }

std::string TemporaryName(const std::string &target) {
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return target + ".~" + suffix + ".tmp";
}

} // namespace

#ifdef _WIN32

namespace {

// The system's text for an error, as its message functions give it, without
// the line break and full stop at its end.
std::string SystemMessage(DWORD error) {
  char text[512] = {};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
  while (n > 0 && (static_cast<unsigned char>(text[n - 1]) <= ' ' || text[n - 1] == '.'))
    --n;
  return std::string(text, n);
}

[[noreturn]] void ThrowCannotCreate(const std::string &path, DWORD error) {
  throw std::runtime_error("Cannot create file \"" + path + "\". " + SystemMessage(error));
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void WriteInPlace(const std::string &path, std::string_view bytes) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    ThrowCannotCreate(path, ::GetLastError());
  bool written = WriteAll(file, bytes) && ::SetEndOfFile(file) && ::FlushFileBuffers(file);
  written = ::CloseHandle(file) && written;
  if (!written)
    ThrowWriteError();
}

} // namespace

void WriteFileReplacing(const std::string &path, std::string_view bytes) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    // The check a plain write would meet: a read-only file or a folder is refused.
    const HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
      ThrowCannotCreate(path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool linked = ::GetFileInformationByHandle(probe, &info) && info.nNumberOfLinks > 1;
    ::CloseHandle(probe);
    if (linked)
      return WriteInPlace(path, bytes);
  }

  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TemporaryName(path);
    file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (exists && error == ERROR_ACCESS_DENIED)
      return WriteInPlace(path, bytes); // the folder takes no new file
    ThrowCannotCreate(path, error);
  }
  bool written = WriteAll(file, bytes) && ::FlushFileBuffers(file);
  written = ::CloseHandle(file) && written;
  if (!written) {
    ::DeleteFileA(temp.c_str());
    ThrowWriteError();
  }
  // Replacing keeps the old file's security and creation time; the attributes
  // are set again for systems whose replace does not keep them.
  const bool replaced =
      exists ? ::ReplaceFileA(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!replaced) {
    const DWORD error = ::GetLastError();
    ::DeleteFileA(temp.c_str());
    ThrowCannotCreate(path, error);
  }
  if (exists)
    ::SetFileAttributesA(path.c_str(), attributes);
}

void IgnoreFileSizeSignal() {} // Windows has no such signal

#else

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string &path, int error) {
  throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(error));
}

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
  written = ::close(fd) == 0 && written;
  if (!written)
    ThrowWriteError();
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
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(temp.c_str());
    ThrowWriteError();
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    ThrowCannotCreate(path, error);
  }
  SyncFolder(Folder(target));
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

#endif

} // namespace orvane
