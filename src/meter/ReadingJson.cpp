/*
 * Gives a reading an identity and writes it as JSON. StampNow makes both a UTC key and a local
 * time text from the moment of the request, and Stamp copies these with the reading's fields into
 * a record that stands by itself. AppendReadingJson writes such a record onto the end of a string,
 * so many can share one buffer. KeySeconds goes the other way, from a key back to seconds, and so
 * depends on the character positions NewReadingKey writes.
 */
#include "meter/ReadingJson.h"

#include "text/AsciiText.h"

#include <cstdio>
#include <random>

namespace orvane {

std::string IsoTime(const TLocalMoment &moment, int milliseconds) {
  const std::tm &t = moment.Local;
  const long offsetMinutes = moment.UtcOffsetSeconds / 60;
  // The sign is printed apart from the digits, so hours and minutes come from the absolute value:
  // -12600 seconds is -210 minutes and prints as "-03:30".
  const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds, offsetMinutes < 0 ? '-' : '+',
                absMinutes / 60, absMinutes % 60);
  return text;
}

namespace {
struct TSplitTime {
  std::time_t Seconds;
  int Milliseconds;
};
TSplitTime Split(std::chrono::system_clock::time_point moment) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // Rounds down, not toward zero, so the milliseconds stay within 0 to 999 before 1970 too: -1 ms
  // gives second -1 and 999 ms.
  const auto seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  return {static_cast<std::time_t>(seconds), static_cast<int>(ms - seconds * 1000)};
}
} // namespace

// The fields run from year to millisecond at fixed widths, so keys with four-digit years sort as
// plain text in order of request. The random part tells apart requests made in the same
// millisecond.
std::string NewReadingKey(std::chrono::system_clock::time_point requested) {
  const TSplitTime split = Split(requested);
  // Days from the epoch to a civil date (Howard Hinnant's algorithm): no time zone involved.
  const long long days = split.Seconds >= 0 ? split.Seconds / 86400 : (split.Seconds - 86399) / 86400;
  const long long secondOfDay = split.Seconds - days * 86400;
  // Counts days from 1 March of year 0. With years starting in March, the leap day falls at a
  // year's end and shifts no month.
  const long long z = days + 719468;
  // An era is 400 years, or 146097 days; the adjustment for a negative z makes the division round
  // down.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. For 15 December doy is 289, so mp is 1447 / 153 = 9, the day is
  // 289 - 275 + 1 = 15 and the month 9 + 3 = 12.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they get one year added back.
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::random_device random;
  char text[64];
  const auto two = [](long long n) { return static_cast<int>(n % 100); };
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ-%08x", static_cast<int>(year % 10000), two(month),
                two(day), two(secondOfDay / 3600), two(secondOfDay / 60 % 60), two(secondOfDay % 60),
                split.Milliseconds % 1000, static_cast<unsigned>(random()));
  return text;
}

// Reads the first 20 characters, through the Z; what follows has no effect on the result. A
// shorter key, a wrong separator or a character that is not a digit in a number's place gives
// nullopt.
std::optional<double> KeySeconds(std::string_view key) {
  // "20261215T133000.250Z-9f86d081"
  if (key.size() < 20 || key[8] != 'T' || key[15] != '.' || key[19] != 'Z')
    return std::nullopt;
  long long n[7] = {};
  // Start and width of year, month, day, hour, minute, second and milliseconds; the gaps are the T
  // at 8 and the point at 15.
  const std::size_t at[7] = {0, 4, 6, 9, 11, 13, 16}, width[7] = {4, 2, 2, 2, 2, 2, 3};
  for (int i = 0; i < 7; ++i)
    for (std::size_t j = at[i]; j < at[i] + width[i]; ++j) {
      if (key[j] < '0' || key[j] > '9')
        return std::nullopt;
      n[i] = n[i] * 10 + (key[j] - '0');
    }
  // Days from the epoch to a civil date (Howard Hinnant's algorithm).
  const long long y = n[1] <= 2 ? n[0] - 1 : n[0];
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // The reverse of the month step in NewReadingKey: 15 December gives (153 * 9 + 2) / 5 + 15 - 1 =
  // 289.
  const long long doy = (153 * (n[1] + (n[1] > 2 ? -3 : 9)) + 2) / 5 + n[2] - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  return static_cast<double>(days * 86400 + n[3] * 3600 + n[4] * 60 + n[5]) + static_cast<double>(n[6]) / 1000;
}

TStampedReading Stamp(const TReading &reading, std::string key, std::string requestTime) {
  TStampedReading stamped;
  stamped.Key = std::move(key);
  stamped.RequestTime = std::move(requestTime);
  stamped.Request = reading.Request;
  stamped.Meter = reading.Meter;
  stamped.State = reading.State;
  stamped.HeaderLines = reading.HeaderLines;
  // When a reading is not intact its ValueText holds the state's text, which must not pass for
  // values.
  if (reading.Intact())
    stamped.Values = ExportValues(reading);
  return stamped;
}

TStampedReading StampNow(const TReading &reading, std::chrono::system_clock::time_point requested) {
  const TSplitTime split = Split(requested);
  return Stamp(reading, NewReadingKey(requested), IsoTime(LocalMomentAt(split.Seconds), split.Milliseconds));
}

std::string KindName(TMeterKind kind) {
  std::string word(MeterKindTexts(kind).Word);
  // A kind without a word in the table still gets a name, so the JSON field is not left empty.
  if (word.empty())
    return "unknown";
  for (char &c : word)
    c = AsciiLower(c);
  return word;
}

std::string_view StateName(TDataState state) {
  switch (state) {
  case dsOk:
    return "ok";
  case dsError:
    return "error";
  default:
    return "no data";
  }
}

std::string_view RequestName(TRequestKind request) {
  return request == rkIdentify ? std::string_view("identify") : RequestTexts(request).Name;
}

void AppendJsonString(std::string &out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// A JSON number as the grammar has it: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < s.size() && s[i] == '-')
    ++i;
  // A leading zero must stand alone: for "007" the scan stops after the first 0, and the final
  // length check refuses the text.
  if (i < s.size() && s[i] == '0')
    ++i;
  else if (digits() == 0)
    return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0)
      return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      ++i;
    // An exponent needs a digit, so "1e" and "1e+" are refused.
    if (digits() == 0)
      return false;
  }
  return i == s.size();
}

void AppendReadingJson(std::string &json, const TStampedReading &reading, const std::string &meterName,
                       const TLabels &labels) {
  // Appended piece by piece: a day of readings is thousands of these.
  const auto field = [&json](std::string_view name, std::string_view text) {
    json += ",\"";
    json += name;
    json += "\":";
    AppendJsonString(json, text);
  };
  // The key comes first and has no comma before it; every later member brings its own, so the
  // optional meter name can be left out freely.
  json += "{\"key\":";
  AppendJsonString(json, reading.Key);
  if (!meterName.empty())
    field("meter", meterName);
  field("kind", KindName(reading.Meter));
  field("title", MeterKindTexts(reading.Meter).Title);
  field("request", RequestName(reading.Request));
  field("time", reading.RequestTime);
  field("state", StateName(reading.State));
  json += ",\"values\":[";
  for (std::size_t i = 0; i < reading.Values.size(); ++i) {
    if (i > 0)
      json += ',';
    // The meter's own digits, never a rounded copy of them.
    if (IsJsonNumber(reading.Values[i]))
      json += reading.Values[i];
    else
      AppendJsonString(json, reading.Values[i]);
  }
  json += "]";
  // Without labels the member is left out altogether, not written as an empty object.
  if (!labels.empty()) {
    json += ",\"labels\":{";
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i > 0)
        json += ',';
      AppendJsonString(json, labels[i].first);
      json += ':';
      AppendJsonString(json, labels[i].second);
    }
    json += "}";
  }
  json += "}";
}

std::string ReadingJson(const TStampedReading &reading, const std::string &meterName, const TLabels &labels) {
  std::string json;
  AppendReadingJson(json, reading, meterName, labels);
  return json;
}

} // namespace orvane
