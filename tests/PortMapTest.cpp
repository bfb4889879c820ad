#include "port/PortMap.h"
#include "settings/WorkDir.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

TEST(PortMap, ExplicitMappingsFirstThenDevicesByKindAndNumber) {
  std::vector<TSerialDevice> present;
  for (const char *path : {"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/rfcomm0",
                           "/dev/ttyS10", "/dev/ttyS2"})
    present.push_back({path, std::string("desc ") + path, "maker"});
  const TPortMap map({{2, "/dev/ttyUSB1"}, {9, "/dev/serial/by-id/usb-Orvane-if00"}}, present);
  const std::map<int, std::string> expected{
      {1, "/dev/ttyS0"},   {2, "/dev/ttyUSB1"}, {3, "/dev/ttyS1"},
      {4, "/dev/ttyS2"},   {5, "/dev/ttyS10"},  {6, "/dev/ttyUSB0"},
      {7, "/dev/ttyACM0"}, {8, "/dev/rfcomm0"}, {9, "/dev/serial/by-id/usb-Orvane-if00"}};
  std::map<int, std::string> actual;
  for (const auto &[n, device] : map.Entries())
    actual[n] = device.Path;
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(map.Device(2)->Description, "desc /dev/ttyUSB1") << "an explicit device keeps what the system knows";
  EXPECT_FALSE(map.Device(10));
}

TEST(PortMap, ExplicitPortsComeFromTheMachineConfiguration) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names its ports itself";
#else
  test::TempDir dir;
  test::WriteAll(test::MachineConfigFile(dir.path / "xdg"),
                 "[General]\nWorkDir=/tmp\n[Ports]\nCOM1=/dev/serial/by-id/usb-FTDI-if00\ncom12=/dev/ttyUSB3\n"
                 "COM51=/dev/ignored\n");
  const auto ports = TPortMap::ExplicitPorts(TSystemPaths{dir / "xdg", dir / "home"});
  EXPECT_EQ(ports, (std::map<int, std::string>{{1, "/dev/serial/by-id/usb-FTDI-if00"}, {12, "/dev/ttyUSB3"}}));
  EXPECT_TRUE(TPortMap::ExplicitPorts(TSystemPaths{dir / "none", dir / "home"}).empty());
#endif
}

// A device list stands for every device the system has: nothing else is
// listed, so nothing else is tried or opened.
TEST(PortMap, ADeviceListStandsForTheSystemsDevices) {
  test::TempDir dir;
  test::WriteAll(test::MachineConfigFile(dir.path / "xdg"), "[Ports]\nCOM2=/dev/serial/by-id/meter\n");
  const struct {
    std::string list;
    std::map<int, std::string> expected;
  } cases[] = {
      {"", {{2, "/dev/serial/by-id/meter"}}},
      {"/dev/pts/7:/dev/pts/9", {{1, "/dev/pts/7"}, {2, "/dev/serial/by-id/meter"}, {3, "/dev/pts/9"}}},
      {":/dev/pts/7:", {{1, "/dev/pts/7"}, {2, "/dev/serial/by-id/meter"}}},
  };
  for (const auto &c : cases) {
    const TPortMap map = TPortMap::FromSystem(TSystemPaths{dir / "xdg", dir / "home", c.list});
    std::map<int, std::string> got;
    for (const auto &[number, device] : map.Entries())
      got[number] = device.Path;
    EXPECT_EQ(got, c.expected) << c.list;
  }
}

TEST(PortMap, SerialDevicesAreTheTtysBackedByADeviceWithTheirAdapterNames) {
#ifdef _WIN32
  GTEST_SKIP() << "sysfs is Linux's";
#else
  test::TempDir dir;
  namespace fs = std::filesystem;
  const auto usb = dir.path / "devices/usb1/1-1";
  fs::create_directories(usb / "1-1:1.0/ttyUSB0");
  test::WriteAll(usb / "product", "FT232R USB UART\n");
  test::WriteAll(usb / "manufacturer", "FTDI\n");
  fs::create_directories(dir.path / "devices/pnp0/00:01");
  fs::create_directories(dir.path / "class/tty/ttyUSB0");
  fs::create_directory_symlink(usb / "1-1:1.0/ttyUSB0", dir.path / "class/tty/ttyUSB0/device");
  fs::create_directories(dir.path / "class/tty/ttyS1");
  fs::create_directory_symlink(dir.path / "devices/pnp0/00:01", dir.path / "class/tty/ttyS1/device");
  fs::create_directories(dir.path / "class/tty/tty1"); // a virtual console: no device

  auto devices = SerialDevices(dir / "class/tty", "/dev");
  std::sort(devices.begin(), devices.end(), [](const auto &a, const auto &b) { return a.Path < b.Path; });
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Path, "/dev/ttyS1");
  EXPECT_EQ(devices[0].Description, "");
  EXPECT_EQ(devices[1].Path, "/dev/ttyUSB0");
  EXPECT_EQ(devices[1].Description, "FT232R USB UART");
  EXPECT_EQ(devices[1].Manufacturer, "FTDI");
#endif
}

TEST(GetPortNum, ReadsTheNumberAfterTheFirstThreeCharacters) {
  struct {
    const char *text;
    int number;
  } cases[] = {{"COM7", 7},     {"COM 7", 7},  {"COM$A", 10},        {"COM7 ", 0},  {"No Ports Available", 0},
               {"COM", 0},      {"", 0},       {"XYZ12", 12},        {"COM-3", -3}, {"COMx", 0},
               {"COM0x1F", 31}, {"COM12", 12}, {"COM99999999999", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(GetPortNum(c.text), c.number) << '"' << c.text << '"';
}

TEST(ComNumbers, NamedAsThePortListShowsThemAndCheckedForRange) {
  EXPECT_EQ(ComName(1), "COM1");
  EXPECT_EQ(ComName(50), "COM50");
  for (int number : {0, 1, 255, 65535})
    EXPECT_EQ(CheckedComNumber(number), number);
  for (int number : {-1, 65536, -2147483647 - 1}) {
    try {
      CheckedComNumber(number);
      ADD_FAILURE() << number << " passed";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), "Range check error");
    }
  }
}

} // namespace
} // namespace orvane
