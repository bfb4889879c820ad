#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

// Why a write failed, where someone must do something about it.
enum class TFileFault { Other, NoSpace, NoPermission, ReadOnly };

// A failed write: the message the window shows, and its cause for whoever
// must mend it (the logger names it once).
class TFileError : public std::runtime_error {
public:
  TFileError(const std::string &message, TFileFault fault, std::string cause)
      : std::runtime_error(message), Fault(fault), Cause(std::move(cause)) {}
  TFileFault Fault;
  std::string Cause; // the system's words
};

// The fault behind a system error code (errno, or GetLastError on Windows).
TFileFault FileFaultOf(int systemError);
// The system's words for an error code, as its message functions give them.
std::string SystemErrorText(int systemError);

// Writes a user's file so that it ends up holding exactly these bytes and
// nothing else about it changes:
// - a symbolic link is followed: the file it names is written, the link stays;
// - a file the user may not write is refused, as a plain write would be;
// - normally the bytes go to a temporary file beside the target that is then
//   renamed over it (mode, owner and group carried over), so a failure leaves
//   the old file whole;
// - a file with other hard links, or in a folder that takes no new file, is
//   rewritten in place instead, as careful editors do;
// - a failed save leaves no temporary file behind.
// Throws TFileError: "Cannot create file \"<path>\". <reason>" when the file
// cannot be created or replaced, "Stream write error" when writing fails.
void WriteFileReplacing(const std::string &path, std::string_view bytes);

// Adds the bytes at the end of the file, creating it (and not its folder) with
// the given mode when missing, and returns only once they are on the disk. A
// failed append leaves the file as it was. Throws as WriteFileReplacing does.
void AppendDurably(const std::string &path, std::string_view bytes, int newFileMode = 0640);

// An over-limit write must fail with an error, not end the program. Call once
// at program start.
void IgnoreFileSizeSignal();

} // namespace orvane
