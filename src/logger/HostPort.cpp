/*
 * Turns a host and port into text and back, adding brackets around a host that holds a colon and
 * taking them off again.
 */
#include "logger/HostPort.h"

namespace orvane {

std::string HostPortText(std::string_view host, int port) {
  const bool v6 = host.find(':') != std::string_view::npos;
  return (v6 ? "[" : "") + std::string(host) + (v6 ? "]" : "") + ":" + std::to_string(port);
}

std::string THostPort::Text() const { return HostPortText(Host, Port); }

std::optional<THostPort> ParseHostPort(std::string_view text) {
  // The last colon splits, so "[::1]:8086" gives "[::1]" and "8086".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  const std::string_view digits = text.substr(colon + 1);
  // Five digits at most keep std::stoi from overflowing; 99999 still converts and is refused by
  // the range check below.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int port = std::stoi(std::string(digits));
  std::string_view host = text.substr(0, colon);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed)
    host = host.substr(1, host.size() - 2);
  if (port < 1 || port > 65535 || host.empty() || host.find_first_of(" \t/[]") != std::string_view::npos)
    return std::nullopt;
  return THostPort{std::string(host), port};
}

} // namespace orvane
