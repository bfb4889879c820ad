#include "ui/AboutForm.h"

#ifdef _WIN32
#include <QString>

#include <windows.h>

#include <vector>
#endif

namespace orvane {

#ifdef _WIN32

std::optional<TVersionInfo> ProgramVersion() {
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

  TVersionInfo info;
  void *value = nullptr;
  UINT valueSize = 0;
  if (::VerQueryValueW(block.data(), L"\\", &value, &valueSize) && valueSize >= sizeof(VS_FIXEDFILEINFO)) {
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    info.FileVersion = std::array<std::uint16_t, 4>{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
  }
  // The texts are in the first language the file lists.
  QString table = "040904B0";
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &valueSize) && valueSize >= 4) {
    const auto *pair = static_cast<const WORD *>(value);
    table = QString("%1%2").arg(pair[0], 4, 16, QChar('0')).arg(pair[1], 4, 16, QChar('0'));
  }
  for (std::size_t i = 0; i < info.Texts.size(); ++i) {
    const std::wstring key = QString("\\StringFileInfo\\%1\\%2").arg(table, TFormAbout::FileInfoKeys[i]).toStdWString();
    if (::VerQueryValueW(block.data(), key.c_str(), &value, &valueSize) && valueSize > 0)
      info.Texts[i] = QString::fromWCharArray(static_cast<const wchar_t *>(value)).toStdString();
  }
  return info;
}

#else

std::optional<TVersionInfo> ProgramVersion() { return BuiltInVersion(); }

#endif

} // namespace orvane
