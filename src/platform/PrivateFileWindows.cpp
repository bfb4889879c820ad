#include "platform/PrivateFile.h"

#include <windows.h>

#include <aclapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orvane {

namespace {

// Which of the groups that hold every user may read the file: "Everyone",
// "Authenticated Users" or "Users"; nothing when none may.
std::string ReadableByAll(const std::string &path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  std::string group;
  if (!dacl) {
    group = "Everyone"; // no access list at all: anyone may do anything
  } else {
    const struct {
      WELL_KNOWN_SID_TYPE Type;
      const char *Name;
    } groups[] = {{WinWorldSid, "Everyone"}, {WinAuthenticatedUserSid, "Authenticated Users"}, {WinBuiltinUsersSid, "Users"}};
    const DWORD reading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount && group.empty(); ++i) {
      ACE_HEADER *ace = nullptr;
      if (!::GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
        continue;
      const auto *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace);
      if ((allowed->Mask & reading) == 0)
        continue;
      for (const auto &candidate : groups) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof sid;
        if (::CreateWellKnownSid(candidate.Type, nullptr, sid, &size) &&
            ::EqualSid(sid, const_cast<DWORD *>(&allowed->SidStart))) {
          group = candidate.Name;
          break;
        }
      }
    }
  }
  ::LocalFree(descriptor);
  return group;
}

} // namespace

// Windows guards the file with its access list: a file that every user may
// read is refused, as Linux refuses one that others may read.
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
  if (const std::string group = ReadableByAll(path); !group.empty())
    throw std::runtime_error(path + ": " + group +
                             " may read it; let only Administrators and the account that reads it do so: icacls \"" +
                             path + "\" /inheritance:r /grant:r Administrators:F /grant:r \"NT SERVICE\\OrvaneLogger\":R");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace orvane
