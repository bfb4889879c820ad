#include "platform/VersionResource.h"

#include <windows.h>

#include <cwchar>

namespace orvane {

namespace {
std::string Utf8(const wchar_t *text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1)
    return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back(); // the terminating NUL
  return out;
}
} // namespace

std::optional<TVersionResource> ReadProgramVersionResource(const std::vector<std::string_view> &keys) {
  wchar_t file[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameW(nullptr, file, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2)
    return std::nullopt;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0)
    return std::nullopt;
  std::vector<std::byte> block(size);
  if (!::GetFileVersionInfoW(file, 0, size, block.data()))
    return std::nullopt;

  TVersionResource info;
  void *value = nullptr;
  UINT valueSize = 0;
  if (::VerQueryValueW(block.data(), L"\\", &value, &valueSize) && valueSize >= sizeof(VS_FIXEDFILEINFO)) {
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    info.FileVersion = std::array<std::uint16_t, 4>{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
  }
  // The texts are in the first language the file lists.
  wchar_t table[16] = L"040904B0";
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &valueSize) && valueSize >= 4) {
    const auto *pair = static_cast<const WORD *>(value);
    std::swprintf(table, 16, L"%04x%04x", pair[0], pair[1]);
  }
  for (std::string_view key : keys) {
    const std::wstring path = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + std::wstring(key.begin(), key.end());
    const bool found = ::VerQueryValueW(block.data(), path.c_str(), &value, &valueSize) && valueSize > 0;
    info.Texts.push_back(found ? Utf8(static_cast<const wchar_t *>(value)) : std::string());
  }
  return info;
}

} // namespace orvane
