#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

enum TMeterKind : std::uint8_t {
  mkQuantum,
  mkMoisture,
  mkInfrared,
  mkPyranometer,
  mkTemperature,
  mkUltraviolet,
  mkOxygen,
  mkUnknown,
};

enum TRequestKind : std::uint8_t {
  rkSample,
  rkThirtyMinAvg,
  rkDailyTotals,
  rkIdentify,
};

enum TDataState : std::uint8_t {
  dsOk = 0,
  dsError = 1,
  dsNoData = 2,
};

// What a meter kind is called. Word: what the meter answers the identify
// command with, matched without regard to case; empty for mkUnknown.
struct TMeterKindTexts {
  std::string_view Word, Name, Title;
};

// How the logger schedules a request: every so many seconds, at every local
// :00 and :30, at a local time of day; the identify command never.
enum class TScheduleRule : std::uint8_t { Never, EverySeconds, HalfHours, TimeOfDay };

// What a request is called and when it is made. Command: the bytes sent;
// Name: orvane-read's word for it, which is also the logger's configuration
// key and topic; empty for the identify command.
struct TRequestTexts {
  std::string_view Command, Caption, FileStem, Name;
  TScheduleRule Rule;
};

// A value outside the enumeration gives empty texts.
const TMeterKindTexts &MeterKindTexts(TMeterKind kind);
const TRequestTexts &RequestTexts(TRequestKind kind);

// The kind whose identify word this is, without regard to case.
std::optional<TMeterKind> MeterKindByWord(std::string_view word);

inline constexpr std::array<TRequestKind, 3> DataRequests{rkSample, rkThirtyMinAvg, rkDailyTotals};
// The data request with this orvane-read name ("sample", "30min", "daily").
std::optional<TRequestKind> RequestByName(std::string_view name);
// The request whose command this is, without its final line feed.
std::optional<TRequestKind> RequestByCommandLine(std::string_view line);

} // namespace orvane
