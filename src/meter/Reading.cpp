/*
 * Turns a reading into text in two forms: one for display, with the value text as it stands, and
 * one for export, with the values split, stripped of blanks and put one to a line. Both begin with
 * the same header block.
 */
#include "meter/Reading.h"

#include <algorithm>

namespace orvane {

std::vector<std::string> TReading::Values() const {
  std::vector<std::string> values;
  if (ValueText.empty())
    return values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = ValueText.find(',', start);
    // The last piece has no comma after it. Empty pieces are kept, so "1,,2" gives "1", "" and
    // "2".
    if (comma == std::string::npos) {
      values.push_back(ValueText.substr(start));
      return values;
    }
    values.push_back(ValueText.substr(start, comma - start));
    start = comma + 1;
  }
}

namespace {
void AppendHeader(std::string &text, const TReading &reading) {
  for (const auto &line : reading.HeaderLines)
    text.append(line).append("\r\n");
}
} // namespace

std::string DisplayText(const TReading &reading) {
  std::string text;
  text.reserve(reading.ValueText.size() + 256); // the header is a few dozen characters
  AppendHeader(text, reading);
  return text.append(reading.ValueText);
}

std::vector<std::string> ExportValues(const TReading &reading) {
  auto values = reading.Values();
  for (auto &value : values)
    std::erase(value, ' ');
  return values;
}

std::string ExportText(const TReading &reading) {
  std::string text;
  AppendHeader(text, reading);
  for (const auto &value : ExportValues(reading))
    text.append(value).append("\r\n");
  return text;
}

} // namespace orvane
