#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The text as a gzip member (RFC 1952), as a request body with
// "Content-Encoding: gzip": Qt's deflate, which every build here has.
std::string Gzip(std::string_view text);

} // namespace orvane
