#pragma once

namespace orvane {

// Waits until the socket can be read (or written, with forWriting), or
// `milliseconds` pass: whether it can. A socket in error counts as ready, so
// that the next call on it says what the error is; one not made yet (< 0)
// waits a moment and counts as ready.
bool WaitForSocket(int socket, bool forWriting, int milliseconds);

} // namespace orvane
