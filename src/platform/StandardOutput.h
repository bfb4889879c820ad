#pragma once

namespace orvane {

// Sets standard output to pass bytes as they are. The export text has its line
// ends already; a Windows console stream in text mode would add a second CR to
// each. Whether that succeeded.
bool RawStandardOutput();

} // namespace orvane
