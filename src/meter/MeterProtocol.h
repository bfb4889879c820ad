#pragma once

#include "meter/OrvaneData.h"

#include <cstdint>
#include <string>

namespace orvane {

// What the protocol needs of the window.
class IMeterView {
public:
  virtual ~IMeterView() = default;
  virtual void ClearDisplay() = 0;
  virtual void SetDisplayText(const std::string &text) = 0; // lines end in CR LF
  virtual void SetExportEnabled(bool enabled) = 0;         // "Save As" and "Export To Clipboard"
  virtual void SetCaption(const std::string &caption) = 0;
};

// What the protocol needs of the serial port.
class IMeterPort {
public:
  virtual ~IMeterPort() = default;
  // Queues the bytes and returns at once; throws when they cannot be queued.
  virtual void Transmit(const std::string &bytes) = 0;
  // The oldest byte not yet taken.
  virtual std::uint8_t GetChar() = 0;
};

// The conversation with the meter: commands out, every received byte
// classified into the reading record, replies shown when they end.
class TMeterProtocol {
public:
  TMeterProtocol(TOrvaneData &meterData, IMeterView &view, IMeterPort &port);

  void SendIdentify();
  void SendRequest(TRequestKind kind);
  void RequestReading(TRequestKind kind);
  void ComPortTriggerAvail(int count);
  void TryIdentify();
  void ShowReading();

  bool AckPending = true;

private:
  void HandleByte(std::uint8_t b);
  void Append(char c);

  TOrvaneData &MeterData;
  IMeterView &View;
  IMeterPort &Port;
};

} // namespace orvane
