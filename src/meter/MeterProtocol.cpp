#include "meter/MeterProtocol.h"

namespace orvane {

namespace {
constexpr std::uint8_t BS = 0x08, LF = 0x0A, CR = 0x0D, SUB = 0x1A;
}

TMeterProtocol::TMeterProtocol(TOrvaneData &meterData, IMeterView &view, IMeterPort &port, TUnnamedReply unnamedReply)
    : MeterData(meterData), View(view), Port(port), UnnamedReply(unnamedReply) {}

void TMeterProtocol::SendIdentify() {
  AwaitingAck = true;
  SendRequest(rkIdentify);
}

void TMeterProtocol::SendRequest(TRequestKind kind) {
  View.ClearDisplay();
  View.SetExportEnabled(false);
  ReadingShown = ReadingGrew = false;
  const std::string command = MeterData.StartRequest(kind);
  Port.Transmit(command);
}

void TMeterProtocol::RequestReading(TRequestKind kind) {
  if (AwaitingAck)
    SendIdentify(); // a failure here leaves the data command unsent
  SendRequest(kind);
}

void TMeterProtocol::TakeBytes(std::string_view bytes) {
  if (Untaken.empty())
    return HandleBytes(bytes);
  std::string waiting = std::move(Untaken);
  Untaken.clear();
  waiting.append(bytes);
  HandleBytes(waiting);
}

void TMeterProtocol::HandleBytes(std::string_view bytes) {
  std::size_t i = 0;
  try {
    for (; i < bytes.size(); ++i)
      HandleByte(static_cast<std::uint8_t>(bytes[i]));
  } catch (...) {
    // The failing byte was taken; the rest waits for the next block.
    Untaken.assign(bytes.substr(i + 1));
    HandOverGrownReading();
    throw;
  }
  HandOverGrownReading();
}

// Once a block, not once a byte: a reading is copied whole.
void TMeterProtocol::HandOverGrownReading() {
  if (!ReadingGrew)
    return;
  ReadingGrew = false;
  View.KeepReading(MeterData.GetReading());
}

void TMeterProtocol::PortClosed() {
  Untaken.clear();
  AwaitingAck = true;
  ReadingShown = ReadingGrew = false;
  MeterData.ForgetMeter();
}

void TMeterProtocol::HandleByte(std::uint8_t b) {
  const bool unknown = MeterData.GetMeterKind() == mkUnknown;
  if (b == BS) {
    AwaitingAck = false;
  } else if (b == LF) {
    Append(' ');
  } else if (b == CR) {
    Append(',');
  } else if (b == SUB) {
    if (unknown && UnnamedReply == TUnnamedReply::AwaitName)
      TryIdentify();
    else
      ShowReading(true);
  } else if (b == '-' || b == '.' || (b >= '0' && b <= '9')) {
    Append(static_cast<char>(b));
    if (unknown)
      TryIdentify();
  } else if (b >= 0x3A && b <= 0xFE) {
    if (unknown) {
      Append(static_cast<char>(b));
      TryIdentify();
    } else {
      MeterData.MarkDataError();
      ShowReading(false);
    }
  }
  // Every other byte is line noise and ignored.
}

void TMeterProtocol::Append(char c) {
  const auto before = MeterData.GetDataState();
  MeterData.Append(c);
  ReadingGrew = ReadingShown;
  // A reply that outgrew the cap is no longer intact, even if a reading was shown.
  if (MeterData.GetDataState() != before)
    View.SetExportEnabled(false);
}

void TMeterProtocol::TryIdentify() {
  if (MeterData.IdentifyMeter()) {
    ReadingShown = ReadingGrew = false; // a new identify reading
    View.SetCaption(MeterData.GetMeterTitle());
  }
}

void TMeterProtocol::ShowReading(bool ended) {
  TReading reading = MeterData.EndReading();
  reading.Ended = ended;
  ReadingShown = true;
  ReadingGrew = false;
  // A status text is no measurement: only an intact reading can be exported.
  const bool intact = reading.Intact();
  View.ShowReading(std::move(reading));
  View.SetExportEnabled(intact);
}

} // namespace orvane
