#pragma once

#include "meter/ReadingJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The tags every point carries before the meter's labels; a label may not take their names.
inline constexpr std::string_view InfluxTags[] = {"meter", "request", "kind"};

// "2026-12-15T14:30:00.250+01:00" as milliseconds since 1970 UTC; none when it is not such a time.
std::optional<std::int64_t> EpochMilliseconds(std::string_view isoTime);

// Appends the reading as one point of the line protocol, timestamped in
// milliseconds with when it was requested:
//   MEASUREMENT,meter=..,request=..,kind=..,LABEL=.. value_1=..,value_2=..,last=..,count=2i,state="ok" MS
// The same reading gives the same point, so a repeat overwrites it with the
// same data. A value that is not a number is a string field.
void AppendInfluxPoint(std::string &lines, std::string_view measurement, const TStampedReading &reading,
                       std::string_view meter, const TLabels &labels);

} // namespace orvane
