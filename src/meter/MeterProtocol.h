#pragma once

#include "meter/OrvaneData.h"

#include <string>
#include <string_view>

namespace orvane {

// What the protocol needs of the window.
class IMeterView {
public:
  virtual ~IMeterView() = default;
  virtual void ClearDisplay() = 0;
  // A reply ended, or a letter cut it short: the reading to show, the
  // view's to keep.
  virtual void ShowReading(TReading reading) = 0;
  // Digits or line breaks came after the shown reply, before a new request:
  // they belong to the reading that is exported, though the display stays.
  virtual void KeepReading(TReading reading) = 0;
  virtual void SetExportEnabled(bool enabled) = 0; // "Save As" and "Export To Clipboard"
  virtual void SetCaption(const std::string &caption) = 0;
};

// What the protocol needs of the serial port.
class IMeterPort {
public:
  virtual ~IMeterPort() = default;
  // Queues the bytes and returns at once; throws when they cannot be queued.
  virtual void Transmit(const std::string &bytes) = 0;
};

// What an end byte does while the meter has not named itself.
enum class TUnnamedReply {
  AwaitName, // the window keeps waiting for the meter's name
  Show,      // a one-shot reader shows the reply all the same
};

// The conversation with the meter: commands out, every received byte
// classified into the reading record, readings handed on when replies end.
class TMeterProtocol {
public:
  TMeterProtocol(TOrvaneData &meterData, IMeterView &view, IMeterPort &port,
                 TUnnamedReply unnamedReply = TUnnamedReply::AwaitName);

  void SendIdentify();
  void SendRequest(TRequestKind kind);
  void RequestReading(TRequestKind kind);
  // Received bytes, in the blocks the port delivers them. When handling one
  // throws, the bytes after it wait and are handled before the next block.
  void TakeBytes(std::string_view bytes);
  // The port closed: what waits is dropped and the next meter must name itself.
  void PortClosed();
  // Until the meter answers the identify command with BS, every data request
  // sends that command first.
  bool AckPending() const { return AwaitingAck; }

private:
  void HandleBytes(std::string_view bytes);
  void HandleByte(std::uint8_t b);
  void Append(char c);
  void TryIdentify();
  void ShowReading(bool ended);
  void HandOverGrownReading();

  TOrvaneData &MeterData;
  IMeterView &View;
  IMeterPort &Port;
  TUnnamedReply UnnamedReply;
  std::string Untaken;
  bool AwaitingAck = true;
  bool ReadingShown = false; // since the last request
  bool ReadingGrew = false;  // since it was shown
};

} // namespace orvane
