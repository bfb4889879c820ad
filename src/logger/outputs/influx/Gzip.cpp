#include "logger/outputs/influx/Gzip.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace orvane {

namespace {

std::uint32_t Crc32(std::string_view text) {
  static constexpr auto Table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : text)
    crc = Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void AppendLittleEndian(std::string &out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string Gzip(std::string_view text) {
  // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header, the
  // deflate data and a 4-byte Adler-32. gzip wants the deflate data between
  // its own header and trailer.
  const QByteArray zlib = qCompress(reinterpret_cast<const uchar *>(text.data()), static_cast<qsizetype>(text.size()), 6);
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10); // deflate, no name, no time, unknown OS
  out.append(zlib.constData() + 6, static_cast<std::size_t>(zlib.size() - 10));
  AppendLittleEndian(out, Crc32(text));
  AppendLittleEndian(out, static_cast<std::uint32_t>(text.size()));
  return out;
}

} // namespace orvane
