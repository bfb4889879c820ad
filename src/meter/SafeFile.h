#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Replaces the file at path with exactly these bytes. The bytes go to a
// temporary file beside it that is renamed over the old one, so a failure
// leaves any previous file whole.
// Throws std::runtime_error: "Cannot create file \"<path>\". <reason>" when the
// file cannot be created or replaced, "Stream write error" when writing fails.
void WriteFileReplacing(const std::string &path, std::string_view bytes);

} // namespace orvane
