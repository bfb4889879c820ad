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

  // Empties the record for a request of the kind, with a fresh header; gives the command bytes.
  std::string StartRequest(TRequestKind kind);
  void BuildHeader(TRequestKind kind);
  // True once the characters so far name a meter kind: the record then holds
  // that kind and starts an identify reading.
  bool IdentifyMeter();

  // Beyond MaxReplySize characters are dropped and the reading is no longer intact.
  void Append(char c) {
    if (ReceiveBuffer.size() < MaxReplySize)
      ReceiveBuffer.push_back(c);
    else
      DataState = dsError;
  }
  // A letter inside a known meter's reply.
  void MarkDataError() { DataState = dsError; }
  // The port closed: the next meter must name itself.
  void ForgetMeter() { MeterKind = mkUnknown; }
  // The reply ended or was cut short. An empty one is no data, and stays so
  // whatever follows before the next request.
  TReading EndReading();
  // The reading as the record holds it now.
  TReading GetReading() const;

  const std::string &GetBufferText() const { return ReceiveBuffer; }
  const std::vector<std::string> &GetHeaderLines() const { return HeaderLines; }
  TRequestKind GetRequestKind() const { return RequestKind; }
  TMeterKind GetMeterKind() const { return MeterKind; }
  TDataState GetDataState() const { return DataState; }

  static std::string CommandText(TRequestKind kind) { return std::string(RequestTexts(kind).Command); }
  static std::string RequestCaption(TRequestKind kind) { return std::string(RequestTexts(kind).Caption); }
  static std::string RequestFileStem(TRequestKind kind) { return std::string(RequestTexts(kind).FileStem); }
  static std::string MeterName(TMeterKind kind) { return std::string(MeterKindTexts(kind).Name); }
  static std::string MeterTitle(TMeterKind kind) { return std::string(MeterKindTexts(kind).Title); }

  std::string GetMeterTitle() const { return MeterTitle(MeterKind); }

private:
  std::string FormatNow() const;
  void ResetBuffer();

  TMeterKind MeterKind;
  TDataState DataState = dsOk;
  TLocalClock Clock;
  std::string ReceiveBuffer;
  std::vector<std::string> HeaderLines;
  TRequestKind RequestKind = rkSample;
};

} // namespace orvane
