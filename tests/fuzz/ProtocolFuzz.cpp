// Arbitrary meter bytes, split at arbitrary points, with requests in between:
// whatever is shown is the header lines followed by the values, and the export
// text says the same.
#include "meter/MeterProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace orvane;

// The default argument is evaluated where Check is called, so the message gives the caller's line
// and not this one.
void Check(bool condition, int line = __builtin_LINE()) {
  if (!condition) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
  }
}

// Works from the shown text alone, as an independent check on ExportText: after the header, "1.0,
// 2.5" becomes "1.0" and "2.5", each ended by CR LF. With no values the header is the whole
// result.
std::string ExportFromDisplay(const std::string &display) {
  // Three header lines, then the values separated by commas.
  std::string exported;
  std::size_t pos = 0;
  for (int line = 0; line < 3; ++line) {
    const std::size_t end = display.find("\r\n", pos);
    Check(end != std::string::npos);
    exported.append(display, pos, end + 2 - pos);
    pos = end + 2;
  }
  const std::string values = display.substr(pos);
  if (values.empty())
    return exported;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = values.find(',', start);
    std::string value = values.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::erase(value, ' ');
    exported += value + "\r\n";
    if (comma == std::string::npos)
      return exported;
    start = comma + 1;
  }
}

// Stands in for the window and checks each reading as the protocol hands it over. It keeps what is
// displayed and what could be exported apart, because KeepReading changes only the second.
struct CheckingView : IMeterView {
  TOrvaneData *data = nullptr;
  std::string display;
  std::optional<TReading> exported; // what the export commands would deliver
  bool exportEnabled = false;

  // The reading handed over is the record's, as it is now.
  void CheckAgainstRecord(const TReading &reading) {
    const TReading held = data->GetReading();
    Check(reading.Meter == held.Meter && reading.Request == held.Request && reading.State == held.State &&
          reading.HeaderLines == held.HeaderLines && reading.ValueText == held.ValueText);
    Check(reading.HeaderLines.size() == 3);
  }
  void ClearDisplay() override { display.clear(); }
  void ShowReading(TReading reading) override {
    CheckAgainstRecord(reading);
    const std::string text = DisplayText(reading);
    std::string header;
    for (const auto &line : reading.HeaderLines)
      header += line + "\r\n";
    Check(text == header + reading.ValueText);
    Check(ExportFromDisplay(text) == ExportText(reading));
    display = text;
    exported = std::move(reading);
  }
  void KeepReading(TReading reading) override {
    CheckAgainstRecord(reading);
    // A reading can be kept only after one was shown, and must have the same request and header;
    // its values and state may differ from those shown.
    Check(exported && reading.Request == exported->Request && reading.HeaderLines == exported->HeaderLines);
    exported = std::move(reading);
  }
  void SetExportEnabled(bool enabled) override { exportEnabled = enabled; }
  void SetCaption(const std::string &) override {}
};

struct ScriptPort : IMeterPort {
  void Transmit(const std::string &) override {}
};

// A fixed clock, 15 December 2026 at 09:30, so that an input gives the same header on every run.
// tm_year counts from 1900 and tm_mon from 0.
std::tm FixedNow() {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 11;
  tm.tm_mday = 15;
  tm.tm_hour = 9;
  tm.tm_min = 30;
  return tm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  TOrvaneData data(static_cast<TMeterKind>(input.ConsumeIntegralInRange<int>(0, mkUnknown)), FixedNow);
  // A known kind comes from an identification, which builds the header.
  if (data.GetMeterKind() != mkUnknown)
    data.BuildHeader(rkIdentify);
  // The record must be set before the protocol runs, since the view's checks read through this
  // pointer.
  CheckingView view;
  view.data = &data;
  ScriptPort port;
  TMeterProtocol protocol(data, view, port);
  // Each pass uses up input for its choice, so the loop ends even when the chosen step takes no
  // bytes.
  while (input.remaining_bytes() > 0) {
    // Six of the eight values fall to the default, so received bytes are much more frequent than
    // requests and a reply can build up over several calls.
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      protocol.RequestReading(static_cast<TRequestKind>(input.ConsumeIntegralInRange<int>(0, 2)));
      // A new request must blank the display and bar the export at once, before any reply byte
      // arrives.
      Check(!view.exportEnabled && view.display.empty());
      break;
    case 1:
      protocol.SendIdentify();
      break;
    default: {
      protocol.TakeBytes(input.ConsumeRandomLengthString(64));
      break;
    }
    }
    // Checked after every step, so an endless reply cannot grow the buffer past its limit
    // unnoticed.
    Check(data.GetBufferText().size() <= TOrvaneData::MaxReplySize);
    // Only an intact reading can be exported.
    if (view.exportEnabled)
      Check(view.exported && view.exported->State == dsOk && data.GetDataState() == dsOk &&
            !view.display.ends_with("Data Error...") && !view.display.ends_with("No Data Available"));
  }
  return 0;
}
