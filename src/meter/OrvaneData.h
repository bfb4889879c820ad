#pragma once

#include "meter/MeterKinds.h"
#include "meter/Reading.h"
#include "platform/LocalTime.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Returns the current local time, broken down. Injected so tests can fix it.
using TLocalClock = std::function<std::tm()>;

// Where the export text goes when copied; the UI supplies the real clipboard.
class IClipboard {
public:
  virtual ~IClipboard() = default;
  virtual void SetText(const std::string &text) = 0;
};

// The reading under way: received characters, header and state. Texts are
// 8-bit characters.
class TOrvaneData {
public:
  // Over a thousand times the largest real reply; a line that streams without
  // an end byte must not take all the memory there is.
  static constexpr std::size_t MaxReplySize = std::size_t{1} << 20;
  // What a new request keeps of a larger buffer.
  static constexpr std::size_t BufferReserve = std::size_t{64} << 10;

  explicit TOrvaneData(TMeterKind meterKind, TLocalClock clock = SystemLocalTime);

  std::string StartRequest(TRequestKind kind);
  void BuildHeader(TRequestKind kind);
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
  std::vector<std::string> GetValueList();
  // The reading as the record holds it now.
  TReading GetReading();
  std::string GetExportText();
  void CopyToClipboard(IClipboard &clipboard);
  void SaveExportFile(const std::string &path);

  void SetRequestKind(TRequestKind kind) { RequestKind = kind; }
  TRequestKind GetRequestKind() const { return RequestKind; }

  static std::string CommandText(TRequestKind kind) { return std::string(RequestTexts(kind).Command); }
  static std::string RequestCaption(TRequestKind kind) { return std::string(RequestTexts(kind).Caption); }
  static std::string RequestFileStem(TRequestKind kind) { return std::string(RequestTexts(kind).FileStem); }
  static std::string MeterName(TMeterKind kind) { return std::string(MeterKindTexts(kind).Name); }
  static std::string MeterTitle(TMeterKind kind) { return std::string(MeterKindTexts(kind).Title); }

  std::string GetMeterTitle() const { return MeterTitle(MeterKind); }
  std::string GetRequestFileStem() const { return RequestFileStem(RequestKind); }

  // Written directly by the protocol and the main window.
  TMeterKind MeterKind;
  TDataState DataState = dsOk;

private:
  std::string FormatNow() const;
  void ResetBuffer();
  void AppendValueText(std::string &out);

  TLocalClock Clock;
  std::string ReceiveBuffer;
  std::vector<std::string> HeaderLines;
  TRequestKind RequestKind = rkSample;
};

} // namespace orvane
