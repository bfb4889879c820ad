/*
 * Breaks moments down with the C runtime, then hands them to the Windows format calls for text in
 * the user's own settings.
 */
#include "platform/LocalTime.h"

#include <windows.h>

namespace orvane {

namespace {
SYSTEMTIME ToSystemTime(const std::tm &tm) {
  SYSTEMTIME time{};
  // A tm counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
  time.wYear = static_cast<WORD>(tm.tm_year + 1900);
  time.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  time.wDay = static_cast<WORD>(tm.tm_mday);
  time.wHour = static_cast<WORD>(tm.tm_hour);
  time.wMinute = static_cast<WORD>(tm.tm_min);
  time.wSecond = static_cast<WORD>(tm.tm_sec);
  return time;
}
} // namespace

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_s(&tm, &now);
  return tm;
}

TLocalMoment LocalMomentAt(std::time_t moment) {
  TLocalMoment local;
  localtime_s(&local.Local, &moment);
  // A copy, because _mkgmtime may rewrite the fields it is given. A clock showing 14:30 at 13:30
  // UTC gives 3600.
  std::tm asUtc = local.Local;
  // The local fields read as UTC, less the moment itself: the offset, summer time included.
  local.UtcOffsetSeconds = static_cast<long>(_mkgmtime(&asUtc) - moment);
  return local;
}

std::string ShortDateText(const std::tm &tm) {
  const SYSTEMTIME time = ToSystemTime(tm);
  char date[128] = {};
  // The call returns 0 when it fails, which gives an empty text.
  return ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof date) > 0 ? date : "";
}

std::string LongTimeText(const std::tm &tm) {
  const SYSTEMTIME time = ToSystemTime(tm);
  char clock[128] = {};
  return ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, sizeof clock) > 0 ? clock : "";
}

} // namespace orvane
