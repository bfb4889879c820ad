#include "port/ComPort.h"

#include "platform/LocaleText.h"
#include "port/PortError.h"

#include <QMetaObject>

#include <stdexcept>

namespace orvane {

namespace {

const char *const BadId = "ie_BadId - Specified comport doesn't exist";
const char *const AlreadyOpen = "ie_Open - device already open";

} // namespace

TComPort::TComPort(TPortMap map, QObject *parent) : QObject(parent), Map(std::move(map)) {
  connect(&Serial, &QSerialPort::readyRead, this, &TComPort::ReadArrived);
  connect(&Serial, &QSerialPort::errorOccurred, this, &TComPort::SerialError);
}

TComPort::~TComPort() {
  if (Serial.isOpen())
    ShutDevice();
}

void TComPort::Open() {
  if (Serial.isOpen())
    return;
  int number = Number;
  if (number == 0) {
    const std::optional<int> chosen = OnChoosePort ? OnChoosePort() : std::nullopt;
    if (!chosen)
      throw std::runtime_error("The ComNumber property of the TApdComPort has not been set");
    number = *chosen;
  }
  const auto device = Map.Device(number);
  if (number <= 0 || !device)
    throw TPortError(BadId, TPortFault::NoSuchPort, "", "");
  OpenDevice(*device);
  ++Openings;
  OpenedNumber = number;
  OpenedPath = device->Path;
  LossPending = false;
  if (OnPortOpen) {
    try {
      OnPortOpen();
    } catch (...) {
      // A failed opening leaves the port closed, without a port-closed event.
      ShutDevice();
      throw;
    }
  }
}

void TComPort::OpenDevice(const TSerialDevice &device) {
  Serial.setPortName(QString::fromStdString(device.Path));
  Serial.setBaudRate(QSerialPort::Baud2400);
  Serial.setDataBits(QSerialPort::Data8);
  Serial.setParity(QSerialPort::NoParity);
  Serial.setStopBits(QSerialPort::OneStop);
  Serial.setFlowControl(QSerialPort::NoFlowControl);
  if (!Serial.open(QIODevice::ReadWrite)) {
    const auto error = Serial.error();
    const std::string text = ToAnsi(Serial.errorString());
    Serial.clearError();
    if (error == QSerialPort::DeviceNotFoundError)
      throw TPortError(BadId, TPortFault::NoDevice, device.Path, text);
    if (error == QSerialPort::PermissionError) {
      const std::string noAccess = NoAccessReason(device.Path);
      if (noAccess.empty())
        throw TPortError(AlreadyOpen, TPortFault::Busy, device.Path, text);
      throw TPortError(noAccess, TPortFault::NoAccess, device.Path, noAccess);
    }
    throw TPortError(text, TPortFault::Other, device.Path, text);
  }
  // A pseudo-terminal has no modem lines; those calls fail there and that is fine.
  Serial.setDataTerminalReady(true);
  Serial.setRequestToSend(true);
  Serial.clearError();
}

void TComPort::ShutDevice() {
  Serial.clear(); // what is not yet sent or read goes
  Serial.close();
}

void TComPort::Close() {
  if (!Serial.isOpen())
    return;
  ShutDevice();
  if (OnPortClose)
    OnPortClose();
}

void TComPort::Transmit(const std::string &bytes) {
  if (!Serial.isOpen())
    throw std::runtime_error("ie_NotOpen - port not open");
  if (Serial.bytesToWrite() + static_cast<qint64>(bytes.size()) > TransmitQueueSize)
    throw std::runtime_error("Output buffer too small for block");
  Serial.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

template <typename Handler, typename... Args> void TComPort::RaiseFromEventLoop(const Handler &handler, Args... args) {
  if (!handler)
    return;
  try {
    handler(args...);
  } catch (const std::exception &e) {
    if (OnError)
      OnError(e.what());
  }
}

void TComPort::ReadArrived() {
  // The handler may run a nested event loop (a message box); bytes arriving
  // meanwhile wait in the serial port until it has returned.
  if (InHandler)
    return;
  while (Serial.isOpen() && Serial.bytesAvailable() > 0) {
    const QByteArray block = Serial.read(MaxBlock);
    InHandler = true;
    RaiseFromEventLoop(OnTriggerAvail, std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
    InHandler = false;
  }
}

void TComPort::SerialError(QSerialPort::SerialPortError error) {
  // A vanished device makes the serial port repeat its read error in a busy
  // loop while it stays open: close it once, from the event loop.
  if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && Serial.isOpen() && !LossPending) {
    LossPending = true;
    // Only the opening that lost its device is closed, not a later one.
    QMetaObject::invokeMethod(
        this,
        [this, opening = Openings] {
          if (opening == Openings)
            DeviceLost();
        },
        Qt::QueuedConnection);
  }
}

void TComPort::DeviceLost() {
  if (!Serial.isOpen())
    return;
  const std::string message =
      ComName(OpenedNumber) + " (" + DevicePath() + ") stopped responding and was closed: the device was disconnected";
  ShutDevice();
  RaiseFromEventLoop(OnPortClose);
  if (OnError)
    OnError(message);
}

} // namespace orvane
