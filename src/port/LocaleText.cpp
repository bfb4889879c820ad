#include "port/LocaleText.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#endif

namespace orvane {

#ifdef _WIN32

QString FromAnsi(std::string_view text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToAnsi(const QString &text) { return text.toLocal8Bit().toStdString(); }

#else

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

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

} // namespace

QString FromAnsi(std::string_view text) {
  const auto size = static_cast<qsizetype>(text.size());
  const char *name = nullptr;
  switch (LocaleCodeset(name)) {
  case Codeset::Utf8:
    return QString::fromUtf8(text.data(), size);
  case Codeset::Latin1:
    return QString::fromLatin1(text.data(), size);
  case Codeset::Other:
    break;
  }
  if (IsAscii(text))
    return QString::fromLatin1(text.data(), size);
  return QString::fromStdString(Convert("UTF-8", name, text, "\xEF\xBF\xBD"));
}

std::string ToAnsi(const QString &text) {
  const char *name = nullptr;
  switch (LocaleCodeset(name)) {
  case Codeset::Utf8:
    return text.toStdString();
  case Codeset::Latin1:
    return text.toLatin1().toStdString();
  case Codeset::Other:
    break;
  }
  const std::string utf8 = text.toStdString();
  if (IsAscii(utf8))
    return utf8;
  return Convert(name, "UTF-8", utf8, "?");
}

#endif

} // namespace orvane
