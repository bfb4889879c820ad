#pragma once

#include "meter/MeterProtocol.h"

#include <string>

namespace orvane::bench {

// Hands the protocol the bytes of a reply, over and over.
struct ReplayPort : IMeterPort {
  const std::string *bytes = nullptr;
  std::size_t next = 0;
  void Transmit(const std::string &) override {}
  std::uint8_t GetChar() override { return static_cast<std::uint8_t>((*bytes)[next++]); }
};

// A known meter's reply of the given size: values, line breaks, the end byte.
inline std::string KnownReply(std::size_t size) {
  std::string reply = "\r\n";
  while (reply.size() + 9 < size)
    reply += "1234.56\r\n";
  reply.resize(size - 1, '7');
  return reply + '\x1a';
}

} // namespace orvane::bench
