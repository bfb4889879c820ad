#include "meter/MeterProtocol.h"

namespace orvane {

namespace {
constexpr std::uint8_t BS = 0x08, LF = 0x0A, CR = 0x0D, SUB = 0x1A;
}

TMeterProtocol::TMeterProtocol(TOrvaneData &meterData, IMeterView &view, IMeterPort &port)
    : MeterData(meterData), View(view), Port(port) {}

void TMeterProtocol::SendIdentify() {
  AckPending = true;
  SendRequest(rkIdentify);
}

void TMeterProtocol::SendRequest(TRequestKind kind) {
  View.ClearDisplay();
  View.SetExportEnabled(false);
  const std::string command = MeterData.StartRequest(kind);
  Port.Transmit(command);
}

void TMeterProtocol::RequestReading(TRequestKind kind) {
  if (AckPending)
    SendIdentify(); // a failure here leaves the data command unsent
  SendRequest(kind);
}

void TMeterProtocol::ComPortTriggerAvail(int count) {
  // An exception ends the loop: bytes not yet taken stay with the port.
  for (int i = 0; i < count; ++i)
    HandleByte(Port.GetChar());
}

void TMeterProtocol::HandleByte(std::uint8_t b) {
  const bool unknown = MeterData.MeterKind == mkUnknown;
  if (b == BS) {
    AckPending = false;
  } else if (b == LF) {
    Append(' ');
  } else if (b == CR) {
    Append(',');
  } else if (b == SUB) {
    if (unknown)
      TryIdentify();
    else
      ShowReading();
  } else if (b == '-' || b == '.' || (b >= '0' && b <= '9')) {
    Append(static_cast<char>(b));
    if (unknown)
      TryIdentify();
  } else if (b >= 0x3A && b <= 0xFE) {
    if (unknown) {
      Append(static_cast<char>(b));
      TryIdentify();
    } else {
      MeterData.DataState = dsError;
      ShowReading();
    }
  }
  // Every other byte is line noise and ignored.
}

void TMeterProtocol::Append(char c) {
  const auto before = MeterData.DataState;
  MeterData.Append(c);
  // A reply that outgrew the cap is no longer intact, even if a reading was shown.
  if (MeterData.DataState != before)
    View.SetExportEnabled(false);
}

void TMeterProtocol::TryIdentify() {
  if (MeterData.IdentifyMeter())
    View.SetCaption(MeterData.GetMeterTitle());
}

void TMeterProtocol::ShowReading() {
  // Setting the text replaces what was shown: clearing first would only lay
  // the display out once more.
  std::string text;
  text.reserve(MeterData.GetBufferText().size() + 256); // the header is a few dozen characters
  for (const auto &line : MeterData.GetHeaderLines())
    text.append(line).append("\r\n");
  // The values rejoined with commas are exactly the value text; no need to split it.
  MeterData.AppendValueText(text);
  View.SetDisplayText(text);
  // A status text is no measurement: only an intact reading can be exported.
  View.SetExportEnabled(MeterData.DataState == dsOk);
}

} // namespace orvane
