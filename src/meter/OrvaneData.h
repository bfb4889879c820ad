#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Returns the current local time, broken down. Injected so tests can fix it.
using TLocalClock = std::function<std::tm()>;
std::tm SystemLocalTime();

// Where the export text goes when copied; the UI supplies the real clipboard.
class IClipboard {
public:
  virtual ~IClipboard() = default;
  virtual void SetText(const std::string &text) = 0;
};

// The reading under way: received characters, header and state, plus the
// fixed vocabulary of the meter link. Texts are 8-bit characters.
class TOrvaneData {
public:
  // Over a thousand times the largest real reply; a line that streams without
  // an end byte must not take all the memory there is.
  static constexpr std::size_t MaxReplySize = std::size_t{1} << 20;
  // What a new request keeps of a larger buffer.
  static constexpr std::size_t BufferReserve = std::size_t{64} << 10;

  explicit TOrvaneData(TMeterKind meterKind, TLocalClock clock = SystemLocalTime);

  std::string StartRequest(std::uint8_t kind);
  void BuildHeader(std::uint8_t kind);
  bool IdentifyMeter();

  // Beyond MaxReplySize characters are dropped and the reading is no longer intact.
  void Append(char c) {
    if (ReceiveBuffer.size() < MaxReplySize)
      ReceiveBuffer.push_back(c);
    else
      DataState = dsError;
  }
  const std::string &GetBufferText() const { return ReceiveBuffer; }
  const std::vector<std::string> &GetHeaderLines() const { return HeaderLines; }
  std::string GetValueText();
  // GetValueText() added to out, without a copy of its own.
  void AppendValueText(std::string &out);
  std::vector<std::string> GetValueList();
  std::string GetExportText();
  void CopyToClipboard(IClipboard &clipboard);
  void SaveExportFile(const std::string &path);

  void SetRequestKind(std::uint8_t kind) { RequestKind = kind; }
  std::uint8_t GetRequestKind() const { return RequestKind; }

  static std::string CommandText(std::uint8_t kind);
  static std::string RequestCaption(std::uint8_t kind);
  static std::string RequestFileStem(std::uint8_t kind);
  static std::string MeterName(std::uint8_t kind);
  static std::string MeterTitle(std::uint8_t kind);
  static std::string_view IdentifyWord(std::uint8_t kind);

  std::string GetMeterTitle() const { return MeterTitle(MeterKind); }
  std::string GetRequestFileStem() const { return RequestFileStem(RequestKind); }

  // Written directly by the protocol and the main window.
  std::uint8_t MeterKind;
  std::uint8_t DataState = dsOk;

private:
  std::string FormatNow() const;
  void ResetBuffer();

  TLocalClock Clock;
  std::string ReceiveBuffer;
  std::vector<std::string> HeaderLines;
  std::uint8_t RequestKind = 0;
};

} // namespace orvane
