#pragma once

#include "meter/OrvaneData.h"

namespace orvane {

// The desktop clipboard, holding plain text only.
class TQtClipboard : public IClipboard {
public:
  void SetText(const std::string &text) override;
};

} // namespace orvane
