#pragma once

#include <string>

namespace orvane {

// A secret kept in a file of its own, such as a password: its whole content
// without a final line break. Throws std::runtime_error naming the file (never
// its content) when it cannot be read, and when users other than its owner
// may read it (on Windows: Everyone, Authenticated Users or Users), as ssh
// refuses a key that others can read.
std::string ReadPrivateFile(const std::string &path);

} // namespace orvane
