#include "platform/SafeFile.h"
#include "platform/SafeFileParts.h"

#include <windows.h>

#include <algorithm>

namespace orvane {

using safefile::TemporaryName;

TFileFault FileFaultOf(int systemError) {
  switch (static_cast<DWORD>(systemError)) {
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return TFileFault::NoSpace;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
    return TFileFault::NoPermission;
  case ERROR_WRITE_PROTECT:
    return TFileFault::ReadOnly;
  default:
    return TFileFault::Other;
  }
}

// Without the line break and full stop at its end.
std::string SystemErrorText(int systemError) {
  char text[512] = {};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(systemError), 0, text, sizeof text, nullptr);
  while (n > 0 && (static_cast<unsigned char>(text[n - 1]) <= ' ' || text[n - 1] == '.'))
    --n;
  return std::string(text, n);
}

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string &path, DWORD error) {
  safefile::ThrowCannotCreate(path, static_cast<int>(error));
}
[[noreturn]] void ThrowWriteError(DWORD error) { safefile::ThrowWriteError(static_cast<int>(error)); }

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr))
      return false;
    if (written == 0) {
      ::SetLastError(ERROR_DISK_FULL); // a file that takes no byte is full
      return false;
    }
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
  const DWORD error = ::GetLastError();
  written = ::CloseHandle(file) && written;
  if (!written)
    ThrowWriteError(error);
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
  const DWORD error = ::GetLastError();
  written = ::CloseHandle(file) && written;
  if (!written) {
    ::DeleteFileA(temp.c_str());
    ThrowWriteError(error);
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

void AppendDurably(const std::string &path, std::string_view bytes, int) {
  // FILE_APPEND_DATA alone makes every write land at the end.
  const HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    ThrowCannotCreate(path, ::GetLastError());
  LARGE_INTEGER before{};
  const bool sized = ::GetFileSizeEx(file, &before) != 0;
  if (sized && WriteAll(file, bytes) && ::FlushFileBuffers(file)) {
    ::CloseHandle(file);
    return;
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  // No half record stays behind: cut the file back to where it was.
  const HANDLE again = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (sized && again != INVALID_HANDLE_VALUE && ::SetFilePointerEx(again, before, nullptr, FILE_BEGIN))
    ::SetEndOfFile(again);
  if (again != INVALID_HANDLE_VALUE)
    ::CloseHandle(again);
  ThrowWriteError(error);
}

void IgnoreFileSizeSignal() {} // Windows has no such signal

} // namespace orvane
