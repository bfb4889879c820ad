#include "meter/OrvaneData.h"

namespace orvane {

TOrvaneData::TOrvaneData(TMeterKind meterKind, TLocalClock clock) : MeterKind(meterKind), Clock(std::move(clock)) {}

void TOrvaneData::ResetBuffer() {
  if (ReceiveBuffer.capacity() > BufferReserve)
    std::string().swap(ReceiveBuffer); // gives back what a large reply took
  else
    ReceiveBuffer.clear();
}

std::string TOrvaneData::StartRequest(TRequestKind kind) {
  ResetBuffer();
  RequestKind = kind;
  BuildHeader(kind);
  DataState = dsOk;
  return CommandText(kind);
}

std::string TOrvaneData::FormatNow() const {
  const std::tm now = Clock();
  std::string text = ShortDateText(now);
  // At midnight the date stands alone.
  if (now.tm_hour != 0 || now.tm_min != 0 || now.tm_sec != 0)
    if (const std::string time = LongTimeText(now); !time.empty())
      text += ' ' + time;
  return text;
}

void TOrvaneData::BuildHeader(TRequestKind kind) {
  HeaderLines.clear();
  HeaderLines.push_back(FormatNow());
  HeaderLines.push_back(RequestCaption(kind));
  HeaderLines.push_back(MeterName(MeterKind));
}

bool TOrvaneData::IdentifyMeter() {
  // Called after every byte while the kind is unknown; the look-up turns a
  // text longer than any word away first, however long the buffer grows.
  const auto kind = MeterKindByWord(ReceiveBuffer);
  if (!kind)
    return false;
  MeterKind = *kind;
  ResetBuffer();
  BuildHeader(rkIdentify);
  return true;
}

TReading TOrvaneData::EndReading() {
  if (ReceiveBuffer.empty())
    DataState = dsNoData;
  return GetReading();
}

TReading TOrvaneData::GetReading() const {
  TReading reading;
  reading.HeaderLines = HeaderLines;
  reading.Request = RequestKind;
  reading.Meter = MeterKind;
  reading.State = ReceiveBuffer.empty() ? dsNoData : DataState;
  switch (reading.State) {
  case dsError:
    reading.ValueText = "Data Error...";
    return reading;
  case dsNoData:
    reading.ValueText = "No Data Available";
    return reading;
  default:
    break;
  }
  // Drops the leading CR LF and the trailing CR LF's comma, keeping the final blank.
  const std::size_t n = ReceiveBuffer.size();
  if (n >= 4) {
    reading.ValueText.reserve(n - 3); // a MiB reply is copied once, not grown into twice its size
    reading.ValueText.append(ReceiveBuffer, 2, n - 4);
    reading.ValueText += ReceiveBuffer.back();
  }
  return reading;
}

} // namespace orvane
