#include "platform/AnsiText.h"

#include "text/AsciiText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace orvane {

namespace {

enum class Codeset { Utf8, Latin1, Other };

// The plain C locale says ASCII; its other bytes are shown as Latin-1 so that
// nothing is lost on the way to the screen and back.
Codeset LocaleCodeset(const char *&name) {
  name = ::nl_langinfo(CODESET);
  if (!name || !*name || std::strcmp(name, "ANSI_X3.4-1968") == 0 || std::strcmp(name, "ISO-8859-1") == 0)
    return Codeset::Latin1;
  if (::strcasecmp(name, "UTF-8") == 0 || ::strcasecmp(name, "utf8") == 0)
    return Codeset::Utf8;
  return Codeset::Other;
}

// Converts through iconv; a byte that does not convert becomes the replacement
// character (or "?" on the way out) and the rest still goes through.
std::string Convert(const char *to, const char *from, std::string_view in, std::string_view replacement) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return std::string(in);
  std::string out(in.size() * 4 + 16, '\0');
  char *src = const_cast<char *>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t done = 0;
  while (srcLeft > 0) {
    char *dst = out.data() + done;
    std::size_t dstLeft = out.size() - done;
    const std::size_t result = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    done = out.size() - dstLeft;
    if (result != static_cast<std::size_t>(-1))
      break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else { // an invalid or incomplete sequence
      ++src;
      --srcLeft;
      if (out.size() - done < replacement.size())
        out.resize(out.size() * 2);
      out.replace(done, replacement.size(), replacement);
      done += replacement.size();
    }
  }
  ::iconv_close(cd);
  out.resize(done);
  return out;
}

// What a Latin-1 conversion of UTF-16 text gives: each character that Latin-1
// lacks becomes "?", one per UTF-16 unit.
std::string Utf8ToLatin1(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const auto lead = static_cast<unsigned char>(in[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 2 && lead <= 0xC3 && i + 1 < in.size())
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3F));
    else if (length == 1 && lead < 0x80)
      out += static_cast<char>(lead);
    else
      out.append(length == 4 ? 2 : 1, '?');
    i += std::min(length, in.size() - i);
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  for (char c : in) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

} // namespace

std::string AnsiToUtf8(std::string_view text) {
  const char *name = nullptr;
  switch (LocaleCodeset(name)) {
  case Codeset::Utf8:
    return std::string(text);
  case Codeset::Latin1:
    return Latin1ToUtf8(text);
  case Codeset::Other:
    break;
  }
  if (IsAscii(text))
    return std::string(text);
  return Convert("UTF-8", name, text, "\xEF\xBF\xBD");
}

std::string Utf8ToAnsi(std::string_view text) {
  const char *name = nullptr;
  switch (LocaleCodeset(name)) {
  case Codeset::Utf8:
    return std::string(text);
  case Codeset::Latin1:
    return Utf8ToLatin1(text);
  case Codeset::Other:
    break;
  }
  if (IsAscii(text))
    return std::string(text);
  return Convert(name, "UTF-8", text, "?");
}

} // namespace orvane
