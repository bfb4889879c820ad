#include "meter/MeterKinds.h"

#include "text/AsciiText.h"

#include <algorithm>

namespace orvane {

namespace {

constexpr std::array<TMeterKindTexts, 8> Meters{{
    {"quantum", "Quantum Flux Meter", "Orvane Quantum Flux Meter"},
    {"moisture", "Moisture Meter", "Orvane Moisture Meter"},
    {"ir", "IR Meter", "Orvane IR Meter"},
    {"Pyro", "Pyranometer Meter", "Orvane Pyranometer Meter"},
    {"Temp", "Temperature Meter", "Orvane Temperature Meter"},
    {"uv", "UV Meter", "Orvane UV Meter"},
    {"o2", "Oxygen Meter", "Orvane Oxygen Meter"},
    {"", "Unknown Meter", "Unknown Meter"},
}};

constexpr std::array<TRequestTexts, 4> Requests{{
    {"3\n", "Sample Data", "Sample", "sample", TScheduleRule::EverySeconds},
    {"1\n", "30 Min Avg", "30Min", "30min", TScheduleRule::HalfHours},
    {"2\n", "Daily Totals", "Daily", "daily", TScheduleRule::TimeOfDay},
    {"\b\n", "", "", "", TScheduleRule::Never},
}};

constexpr std::size_t LongestWord = [] {
  std::size_t n = 0;
  for (const auto &meter : Meters)
    n = std::max(n, meter.Word.size());
  return n;
}();

constexpr TMeterKindTexts NoMeter{};
constexpr TRequestTexts NoRequest{"", "", "", "", TScheduleRule::Never};

} // namespace

const TMeterKindTexts &MeterKindTexts(TMeterKind kind) { return kind < Meters.size() ? Meters[kind] : NoMeter; }

const TRequestTexts &RequestTexts(TRequestKind kind) { return kind < Requests.size() ? Requests[kind] : NoRequest; }

std::optional<TMeterKind> MeterKindByWord(std::string_view word) {
  if (word.size() > LongestWord) // the common case, tried after every byte of an unnamed meter
    return std::nullopt;
  for (std::uint8_t k = 0; k < mkUnknown; ++k)
    if (SameTextAscii(word, Meters[k].Word))
      return static_cast<TMeterKind>(k);
  return std::nullopt;
}

std::optional<TRequestKind> RequestByName(std::string_view name) {
  for (TRequestKind kind : DataRequests)
    if (name == Requests[kind].Name)
      return kind;
  return std::nullopt;
}

std::optional<TRequestKind> RequestByCommandLine(std::string_view line) {
  for (std::uint8_t k = 0; k < Requests.size(); ++k) {
    const std::string_view command = Requests[k].Command;
    if (command.substr(0, command.size() - 1) == line)
      return static_cast<TRequestKind>(k);
  }
  return std::nullopt;
}

} // namespace orvane
