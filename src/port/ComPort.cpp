#include "port/ComPort.h"

#include "port/LocaleText.h"

#include <QMetaObject>

#include <stdexcept>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

const char *const BadId = "ie_BadId - Specified comport doesn't exist";
const char *const AlreadyOpen = "ie_Open - device already open";

// The system's reason when this user may not open the device, with how to get access.
std::string NoAccessReason(const std::string &path) {
#ifdef _WIN32
  (void)path;
  return {};
#else
  if (::access(path.c_str(), R_OK | W_OK) == 0)
    return {};
  const int error = errno;
  if (error != EACCES && error != EPERM)
    return {};
  std::string message = std::strerror(error);
  std::string groupName = "dialout";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    if (const struct group *owner = ::getgrgid(info.st_gid))
      groupName = owner->gr_name;
  return message + ": " + path + ". To use this port, add your user to the group \"" + groupName +
         "\" (sudo usermod -aG " + groupName + " $USER) and log in again";
#endif
}

} // namespace

ComPort::ComPort(TPortMap map, QObject *parent) : QObject(parent), Map(std::move(map)) {
  connect(&Serial, &QSerialPort::readyRead, this, &ComPort::ReadArrived);
  connect(&Serial, &QSerialPort::errorOccurred, this, &ComPort::SerialError);
}

ComPort::~ComPort() {
  if (Serial.isOpen())
    ShutDevice();
}

void ComPort::Open() {
  if (Serial.isOpen())
    return;
  int number = Number;
  if (number == 0) {
    if (!OnChoosePort)
      throw std::runtime_error("The ComNumber property of the TApdComPort has not been set");
    number = OnChoosePort();
  }
  const auto device = Map.Device(number);
  if (number <= 0 || !device)
    throw std::runtime_error(BadId);
  OpenDevice(*device);
  ++Openings;
  OpenedNumber = number;
  OpenedPath = device->Path;
  Received.clear();
  ReadPos = 0;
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

void ComPort::OpenDevice(const TSerialDevice &device) {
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
      throw std::runtime_error(BadId);
    if (error == QSerialPort::PermissionError) {
      const std::string noAccess = NoAccessReason(device.Path);
      throw std::runtime_error(noAccess.empty() ? AlreadyOpen : noAccess);
    }
    throw std::runtime_error(text);
  }
  // A pseudo-terminal has no modem lines; those calls fail there and that is fine.
  Serial.setDataTerminalReady(true);
  Serial.setRequestToSend(true);
  Serial.clearError();
}

void ComPort::ShutDevice() {
  Serial.clear(); // what is not yet sent or taken goes
  Serial.close();
  Received.clear();
  ReadPos = 0;
}

void ComPort::Close() {
  if (!Serial.isOpen())
    return;
  ShutDevice();
  if (OnPortClose)
    OnPortClose();
}

void ComPort::Transmit(const std::string &bytes) {
  if (!Serial.isOpen())
    throw std::runtime_error("ie_NotOpen - port not open");
  if (Serial.bytesToWrite() + static_cast<qint64>(bytes.size()) > TransmitQueueSize)
    throw std::runtime_error("Output buffer too small for block");
  Serial.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::uint8_t ComPort::GetChar() {
  if (ReadPos >= Received.size())
    throw std::runtime_error("No received data to take");
  return static_cast<std::uint8_t>(Received[ReadPos++]);
}

template <typename Handler, typename... Args> void ComPort::RaiseFromEventLoop(const Handler &handler, Args... args) {
  if (!handler)
    return;
  try {
    handler(args...);
  } catch (const std::exception &e) {
    if (OnError)
      OnError(e.what());
  }
}

void ComPort::ReadArrived() {
  // The handler may run a nested event loop (a message box); bytes arriving
  // meanwhile wait in the serial port until it has returned.
  if (InHandler || !Serial.isOpen())
    return;
  bool arrived = true;
  qsizetype announcedUpTo = ReadPos;
  while (Serial.isOpen() && (arrived || Received.size() > announcedUpTo)) {
    Received.append(Serial.readAll());
    if (ReadPos > 0 && ReadPos * 2 >= Received.size()) {
      Received.remove(0, ReadPos);
      announcedUpTo -= ReadPos;
      ReadPos = 0;
    }
    const int count = static_cast<int>(std::min<qsizetype>(Received.size() - ReadPos, MaxAnnounced));
    if (count == 0)
      break;
    announcedUpTo = ReadPos + count;
    InHandler = true;
    RaiseFromEventLoop(OnTriggerAvail, count);
    InHandler = false;
    arrived = Serial.isOpen() && Serial.bytesAvailable() > 0;
  }
}

void ComPort::SerialError(QSerialPort::SerialPortError error) {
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

void ComPort::DeviceLost() {
  if (!Serial.isOpen())
    return;
  const std::string message = "COM" + std::to_string(OpenedNumber) + " (" + DevicePath() +
                              ") stopped responding and was closed: the device was disconnected";
  ShutDevice();
  RaiseFromEventLoop(OnPortClose);
  if (OnError)
    OnError(message);
}

} // namespace orvane
