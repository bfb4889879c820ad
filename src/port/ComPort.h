#pragma once

#include "meter/MeterProtocol.h"
#include "port/PortMap.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The serial port as the tool needs it: 2400 baud 8N1, opened by port
// number, received bytes handed to the UI thread in blocks through the
// bytes-available event. Events are plain callbacks so that an error raised
// in the port-opened handler can end the opening.
class TComPort : public QObject, public IMeterPort {
  Q_OBJECT
public:
  static constexpr int TransmitQueueSize = 4096;
  static constexpr int MaxBlock = 8192;

  explicit TComPort(TPortMap map, QObject *parent = nullptr);
  ~TComPort() override;

  void SetPortMap(TPortMap map) { Map = std::move(map); }
  const TPortMap &PortMap() const { return Map; }

  void SetComNumber(int number) { Number = number; }
  int ComNumber() const { return Number; }

  // Opens the port; throws with the reason when it cannot. With number 0 the
  // port chooser picks the port for this opening only.
  void Open();
  // Discards what is not yet sent or read, closes, then raises OnPortClose.
  void Close();
  bool IsOpen() const { return Serial.isOpen(); }
  const std::string &DevicePath() const { return OpenedPath; }

  void Transmit(const std::string &bytes) override;

  // The bytes received, oldest first, at most MaxBlock at a time.
  std::function<void(std::string_view bytes)> OnTriggerAvail;
  std::function<void()> OnPortOpen;
  std::function<void()> OnPortClose;
  // Asked for a port number when none is set; nothing when the user declines.
  std::function<std::optional<int>()> OnChoosePort;
  // Errors that no caller can catch: those of handlers run from the event loop,
  // and the loss of the device.
  std::function<void(const std::string &message)> OnError;

private:
  void OpenDevice(const TSerialDevice &device);
  void ShutDevice();
  void ReadArrived();
  void SerialError(QSerialPort::SerialPortError error);
  void DeviceLost();
  template <typename Handler, typename... Args> void RaiseFromEventLoop(const Handler &handler, Args... args);

  TPortMap Map;
  int Number = 0;
  int OpenedNumber = 0;
  unsigned Openings = 0;
  std::string OpenedPath;
  QSerialPort Serial;
  bool InHandler = false;
  bool LossPending = false;
};

} // namespace orvane
