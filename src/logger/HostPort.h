#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A host and a port as written in an address: "127.0.0.1:8080",
// "[::1]:8086", "influx.lab:443". The host is kept without brackets.
struct THostPort {
  std::string Host;
  int Port = 0;
  // Back to "host:port", an IPv6 address in brackets.
  std::string Text() const;
  bool operator==(const THostPort &) const = default;
};

// None when there is no host, the port is not a number from 1 to 65535, or
// the host holds a blank, "/" or a bracket.
std::optional<THostPort> ParseHostPort(std::string_view text);

// "scheme://host:port" with the host in brackets when it is an IPv6 address.
std::string HostPortText(std::string_view host, int port);

} // namespace orvane
