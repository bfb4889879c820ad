#pragma once

#include "meter/MeterProtocol.h"
#include "port/PortMap.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

#include <functional>
#include <string>

namespace orvane {

// The serial port as the tool needs it: 2400 baud 8N1, opened by port
// number, bytes handed to the UI thread through the bytes-available event and
// taken one at a time. Events are plain callbacks so that an error raised in
// the port-opened handler can end the opening.
class ComPort : public QObject, public IMeterPort {
  Q_OBJECT
public:
  static constexpr int TransmitQueueSize = 4096;
  static constexpr int MaxAnnounced = 8192;

  explicit ComPort(TPortMap map, QObject *parent = nullptr);
  ~ComPort() override;

  void SetPortMap(TPortMap map) { Map = std::move(map); }
  const TPortMap &PortMap() const { return Map; }

  void SetComNumber(int number) { Number = number; }
  int ComNumber() const { return Number; }

  // Opens the port; throws with the reason when it cannot. With number 0 the
  // port chooser picks the port for this opening only.
  void Open();
  // Discards what is not yet sent or taken, closes, then raises OnPortClose.
  void Close();
  bool IsOpen() const { return Serial.isOpen(); }
  const std::string &DevicePath() const { return OpenedPath; }

  void Transmit(const std::string &bytes) override;
  std::uint8_t GetChar() override;
  int InBuffUsed() const { return static_cast<int>(Received.size() - ReadPos); }

  std::function<void(int count)> OnTriggerAvail;
  std::function<void()> OnPortOpen;
  std::function<void()> OnPortClose;
  // Asked for a port number when none is set; throws when the user declines.
  std::function<int()> OnChoosePort;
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
  QByteArray Received; // taken up to ReadPos
  qsizetype ReadPos = 0;
  bool InHandler = false;
  bool LossPending = false;
};

} // namespace orvane
