#pragma once

#include "meter/Reading.h"
#include "platform/LocalTime.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// A finished reading with what places it among all others: when it was
// requested and a key of its own, so that a consumer who gets it twice can
// tell.
struct TStampedReading {
  std::string Key;
  std::string RequestTime; // ISO 8601, local time with its UTC offset
  TRequestKind Request = rkSample;
  TMeterKind Meter = mkUnknown;
  TDataState State = dsOk;
  std::vector<std::string> HeaderLines;
  std::vector<std::string> Values; // as exported, without blanks; none unless intact
};

using TLabels = std::vector<std::pair<std::string, std::string>>;

// "2026-12-15T14:30:00.250+01:00"
std::string IsoTime(const TLocalMoment &moment, int milliseconds);
// The UTC time to the millisecond and a random part: "20261215T133000.250Z-9f86d081".
std::string NewReadingKey(std::chrono::system_clock::time_point requested);
TStampedReading Stamp(const TReading &reading, std::string key, std::string requestTime);
// When a reading was requested, in seconds since 1970, from its key.
std::optional<double> KeySeconds(std::string_view key);
// Stamps a reading requested at that moment, as the local clock shows it.
TStampedReading StampNow(const TReading &reading, std::chrono::system_clock::time_point requested);

// The kind's word in lower case ("quantum", "pyro", "o2"), "unknown" for mkUnknown.
std::string KindName(TMeterKind kind);
// "ok", "error" or "no data".
std::string_view StateName(TDataState state);
// The request's orvane-read name ("sample", "30min", "daily"), "identify" for that command.
std::string_view RequestName(TRequestKind request);

// The reading as one JSON object: key, meter (when named), kind, title,
// request, time, state, the values as numbers (a value that is not a JSON
// number stays text, digit for digit) and the labels.
std::string ReadingJson(const TStampedReading &reading, const std::string &meterName = {},
                        const TLabels &labels = {});
// The same, appended to the text.
void AppendReadingJson(std::string &json, const TStampedReading &reading, const std::string &meterName = {},
                       const TLabels &labels = {});
// Whether the text is a number as JSON writes one.
bool IsJsonNumber(std::string_view text);
// A JSON string literal of the text, quotes included.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string &out, std::string_view text);

} // namespace orvane
