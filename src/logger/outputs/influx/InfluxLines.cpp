#include "logger/outputs/influx/InfluxLines.h"

#include "meter/MeterKinds.h"

#include <chrono>

namespace orvane {

namespace {

// Digits at text[from, from + count) as a number; none when any is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size())
    return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Measurement names, tag keys and tag values: ",", "=" and " " escaped
// ("=" means nothing in a measurement, and escaping it there is harmless).
void AppendEscaped(std::string &lines, std::string_view text) {
  for (char c : text) {
    if (c == ',' || c == '=' || c == ' ')
      lines += '\\';
    lines += c;
  }
}

void AppendFieldString(std::string &lines, std::string_view text) {
  lines += '"';
  for (char c : text) {
    if (c == '"' || c == '\\')
      lines += '\\';
    lines += c;
  }
  lines += '"';
}

void AppendTag(std::string &lines, std::string_view key, std::string_view value) {
  if (value.empty())
    return; // the protocol has no empty tag value: the tag is left out
  lines += ',';
  AppendEscaped(lines, key);
  lines += '=';
  AppendEscaped(lines, value);
}

void AppendValue(std::string &lines, std::string_view value) {
  if (IsJsonNumber(value))
    lines += value; // the meter's own digits, a float to the database
  else
    AppendFieldString(lines, value);
}

} // namespace

std::optional<std::int64_t> EpochMilliseconds(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS.mmm+HH:MM (or Z)
  if (t.size() < 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.')
    return std::nullopt;
  const auto year = Digits(t, 0, 4), month = Digits(t, 5, 2), day = Digits(t, 8, 2);
  const auto hour = Digits(t, 11, 2), minute = Digits(t, 14, 2), second = Digits(t, 17, 2), ms = Digits(t, 20, 3);
  if (!year || !month || !day || !hour || !minute || !second || !ms || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok())
    return std::nullopt;
  int offsetMinutes = 0;
  const std::string_view zone = t.substr(23);
  if (zone != "Z") {
    const auto hours = Digits(zone, 1, 2), minutes = Digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !hours || !minutes)
      return std::nullopt;
    offsetMinutes = (zone[0] == '-' ? -1 : 1) * (*hours * 60 + *minutes);
  }
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetMinutes * 60;
  return seconds * 1000 + *ms;
}

void AppendInfluxPoint(std::string &lines, std::string_view measurement, const TStampedReading &reading,
                       std::string_view meter, const TLabels &labels) {
  for (char c : measurement) {
    if (c == ',' || c == ' ')
      lines += '\\';
    lines += c;
  }
  AppendTag(lines, InfluxTags[0], meter);
  AppendTag(lines, InfluxTags[1], RequestName(reading.Request));
  AppendTag(lines, InfluxTags[2], KindName(reading.Meter));
  for (const auto &[name, value] : labels)
    AppendTag(lines, name, value);
  lines += ' ';
  for (std::size_t i = 0; i < reading.Values.size(); ++i) {
    lines += "value_" + std::to_string(i + 1) + "=";
    AppendValue(lines, reading.Values[i]);
    lines += ',';
  }
  if (!reading.Values.empty()) {
    lines += "last=";
    AppendValue(lines, reading.Values.back());
    lines += ',';
  }
  lines += "count=" + std::to_string(reading.Values.size()) + "i,state=";
  AppendFieldString(lines, StateName(reading.State));
  // A reading whose time cannot be read gets the server's time (none given).
  if (const auto ms = EpochMilliseconds(reading.RequestTime)) {
    lines += ' ';
    lines += std::to_string(*ms);
  }
  lines += '\n';
}

} // namespace orvane
