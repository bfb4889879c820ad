/*
 * Converts between the system's ANSI code page and UTF-8 by way of UTF-16, as the Windows calls
 * have wide text on one side. Each step runs its call twice, first for the size and then to fill
 * the buffer.
 */
#include "platform/AnsiText.h"

#include <windows.h>

namespace orvane {

namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
  // The call treats a length of zero as an error, so empty text returns early.
  if (text.empty())
    return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string FromWide(UINT codePage, const std::wstring &wide) {
  if (wide.empty())
    return {};
  const int size = static_cast<int>(wide.size());
  // The code page's own default character stands in where it has none.
  const int n = ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

} // namespace

std::string AnsiToUtf8(std::string_view text) { return FromWide(CP_UTF8, ToWide(CP_ACP, text)); }
std::string Utf8ToAnsi(std::string_view text) { return FromWide(CP_ACP, ToWide(CP_UTF8, text)); }

} // namespace orvane
