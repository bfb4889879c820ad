#include "meter/OrvaneData.h"

#include "platform/SafeFile.h"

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

std::string TOrvaneData::GetValueText() {
  std::string text;
  AppendValueText(text);
  return text;
}

void TOrvaneData::AppendValueText(std::string &out) {
  if (ReceiveBuffer.empty())
    DataState = dsNoData;
  switch (DataState) {
  case dsError:
    out += "Data Error...";
    return;
  case dsNoData:
    out += "No Data Available";
    return;
  default:
    break;
  }
  // Drops the leading CR LF and the trailing CR LF's comma, keeping the final blank.
  const std::size_t n = ReceiveBuffer.size();
  if (n >= 4) {
    out.reserve(out.size() + n - 3); // a MiB reply is copied once, not grown into twice its size
    out.append(ReceiveBuffer, 2, n - 4);
    out += ReceiveBuffer.back();
  }
}

TReading TOrvaneData::GetReading() {
  TReading reading;
  AppendValueText(reading.ValueText); // may find that there is no data
  reading.HeaderLines = HeaderLines;
  reading.Request = RequestKind;
  reading.Meter = MeterKind;
  reading.State = DataState;
  return reading;
}

std::vector<std::string> TOrvaneData::GetValueList() { return GetReading().Values(); }

std::string TOrvaneData::GetExportText() { return ExportText(GetReading()); }

void TOrvaneData::CopyToClipboard(IClipboard &clipboard) { clipboard.SetText(GetExportText()); }

void TOrvaneData::SaveExportFile(const std::string &path) { WriteFileReplacing(path, GetExportText()); }

} // namespace orvane
