#pragma once

#include "meter/MeterProtocol.h"

#include <string>

namespace orvane::bench {

// A port that takes every command; the replies are handed to the protocol directly.
struct ReplayPort : IMeterPort {
  void Transmit(const std::string &) override {}
};

// The reply handed over in blocks, as the port delivers them.
inline void FeedInBlocks(TMeterProtocol &protocol, const std::string &reply, std::size_t block) {
  for (std::size_t done = 0; done < reply.size(); done += block)
    protocol.TakeBytes(std::string_view(reply).substr(done, block));
}

// A known meter's reply of the given size: values, line breaks, the end byte.
inline std::string KnownReply(std::size_t size) {
  std::string reply = "\r\n";
  while (reply.size() + 9 < size)
    reply += "1234.56\r\n";
  reply.resize(size - 1, '7');
  return reply + '\x1a';
}

} // namespace orvane::bench
