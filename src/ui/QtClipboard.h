#pragma once

#include <string>

namespace orvane {

// The desktop clipboard, holding plain text only.
class TQtClipboard {
public:
  // Throws "Cannot open clipboard" when the text did not get there.
  void SetText(const std::string &text);
};

} // namespace orvane
