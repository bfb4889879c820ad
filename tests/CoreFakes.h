#pragma once

#include "meter/MeterProtocol.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::test {

inline std::tm FixedTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

// The header's date and time as the tests' locale shows them: the C locale's
// short date and time here, the default user locale (U.S. English) on Windows.
inline std::string ShownDateTime(int year, int month, int day, int hour, int minute, int second) {
  char text[64];
#ifdef _WIN32
  int n = std::snprintf(text, sizeof text, "%d/%d/%d", month, day, year);
  if (hour || minute || second)
    std::snprintf(text + n, sizeof text - n, " %d:%02d:%02d %s", hour % 12 == 0 ? 12 : hour % 12, minute, second,
                  hour < 12 ? "AM" : "PM");
#else
  int n = std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year % 100);
  if (hour || minute || second)
    std::snprintf(text + n, sizeof text - n, " %02d:%02d:%02d", hour, minute, second);
#endif
  return text;
}

inline TLocalClock FixedClock(std::tm tm) {
  return [tm] { return tm; };
}

struct RecordingView : IMeterView {
  std::string display;
  std::vector<TReading> readings; // every reading shown, in order
  std::vector<TReading> kept;     // every grown reading handed over after it was shown
  std::optional<TReading> last;   // shown or kept, whichever came last
  bool exportEnabled = false;
  std::string caption;
  int clears = 0;
  int shows = 0;
  bool throwOnShow = false;

  void ClearDisplay() override {
    display.clear();
    ++clears;
  }
  void ShowReading(TReading reading) override {
    if (throwOnShow)
      throw std::runtime_error("display failed");
    display = DisplayText(reading);
    last = reading;
    readings.push_back(std::move(reading));
    ++shows;
  }
  void KeepReading(TReading reading) override {
    last = reading;
    kept.push_back(std::move(reading));
  }
  void SetExportEnabled(bool enabled) override { exportEnabled = enabled; }
  void SetCaption(const std::string &text) override { caption = text; }
  // What the export commands would deliver: the last reading handed over.
  std::string ExportedText() const { return last ? ExportText(*last) : std::string(); }
};

// Everything transmitted, in order.
struct QueuePort : IMeterPort {
  std::string sent;
  int failTransmitNumber = 0; // the n-th transmit (1-based) fails
  int transmits = 0;

  void Transmit(const std::string &bytes) override {
    if (++transmits == failTransmitNumber)
      throw std::runtime_error("Output buffer too small for block");
    sent += bytes;
  }
};

} // namespace orvane::test
