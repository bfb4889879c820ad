#pragma once

#include "meter/MeterKinds.h"

#include <string>
#include <vector>

namespace orvane {

// A finished reading, as the protocol hands it to whoever shows, draws,
// saves or prints it.
struct TReading {
  std::vector<std::string> HeaderLines; // date and time, request caption, meter name
  TRequestKind Request = rkSample;
  TMeterKind Meter = mkUnknown;
  TDataState State = dsOk;
  // The values joined by commas, their blanks kept, as the display shows
  // them; for a reading that is not intact, the state's text.
  std::string ValueText;
  // The end byte closed the reply; a letter inside a reply ends it early.
  bool Ended = false;

  bool Intact() const { return State == dsOk; }
  // ValueText split at every comma; an empty text gives no values.
  std::vector<std::string> Values() const;
};

// The display's text: each header line and CR LF, then the value text.
std::string DisplayText(const TReading &reading);
// The values as they are saved: each without its blanks.
std::vector<std::string> ExportValues(const TReading &reading);
// What is saved and copied: each header line, then each export value, every
// line ending in CR LF.
std::string ExportText(const TReading &reading);

} // namespace orvane
