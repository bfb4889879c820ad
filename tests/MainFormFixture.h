/*
 * Sets up what a main window test needs: a virtual meter behind COM1, a temporary folder tree and
 * a clock that stands still. SetUp starts a meter with default faults and writes the settings that
 * place WorkDir inside the temporary folder. A test that wants a faulty meter calls UseMeter
 * before it opens the port, then builds its window from Deps().
 */
#pragma once

#include "ui/ChartForm.h"
#include "ui/MainForm.h"

#include "CoreFakes.h"
#include "TempDir.h"
#include "UiHelpers.h"
#include "VirtualMeter.h"

#include "ui/ReadingView.h"
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <memory>

namespace orvane::test {

inline QString ProgramTitle() {
  return ErrorBoxTitle(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

// A main window with a virtual quantum meter on COM1 and its own working folder.
class MainForm : public ::testing::Test {
protected:
  test::TempDir dir;
  std::unique_ptr<TVirtualMeter> meter;
  std::map<int, std::string> ports;

  void SetUp() override {
    // The expected texts hold dates such as 12/15/26, which must not change with the locale of the
    // machine.
    std::setlocale(LC_TIME, "C");
    UseMeter(TMeterFaults{});
    test::WriteAll(test::MachineConfigFile(dir.path / "xdg"), "[General]\nWorkDir=" + dir / "work\n");
  }

  void UseMeter(TMeterFaults faults) {
    // The meter is replaced first because the port map needs the new one's device path. COM2 names
    // a device that does not exist, so it can be typed but is not listed.
    meter = std::make_unique<TVirtualMeter>(mkQuantum, faults);
    ports = {{1, meter->DevicePath().toStdString()}, {2, "/dev/orvane-absent"}};
  }

  TMainFormDeps Deps() {
    TMainFormDeps deps;
    deps.Paths = {dir / "xdg", dir / "home"};
    // The lambda reads ports anew at each call, so a test can plug in or remove ports while a
    // window is open.
    deps.PortMapSource = [this] { return TPortMap(ports, {}); };
    deps.Clock = FixedClock(FixedTime(2026, 12, 15, 9, 30, 0));
    deps.ChartFactory = [](const QString &dataDir, QWidget *parent) {
      return std::make_unique<TFormChart>(dataDir, parent);
    };
    return deps;
  }

  template <typename T> static T *Child(QWidget &form, const char *name) {
    auto *child = form.findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static QPushButton *Button(QWidget &form, const char *name) { return Child<QPushButton>(form, name); }
  static QComboBox *PortList(QWidget &form) { return Child<QComboBox>(form, "PortListBox"); }
  static QString Memo(QWidget &form) { return Child<TReadingView>(form, "MemoTerminal")->toPlainText(); }

  static void ExpectClosedState(QWidget &form) {
    EXPECT_EQ(Button(form, "BtnOpen")->text(), "Open Port");
    EXPECT_TRUE(PortList(form)->isEnabled());
    for (const char *name : {"BtnSample", "Btn30Min", "BtnDaily"})
      EXPECT_FALSE(Button(form, name)->isEnabled()) << name;
  }
  static void ExpectOpenState(QWidget &form) {
    EXPECT_EQ(Button(form, "BtnOpen")->text(), "Close Port");
    EXPECT_FALSE(PortList(form)->isEnabled());
    for (const char *name : {"BtnSample", "Btn30Min", "BtnDaily"})
      EXPECT_TRUE(Button(form, name)->isEnabled()) << name;
  }
  static bool OpenAndIdentify(TFormMain &form) {
    QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);
    // The title names the quantum meter, so this succeeds only with the kind UseMeter creates.
    return QTest::qWaitFor([&] { return form.windowTitle() == "Orvane Quantum Flux Meter"; }, 5000);
  }
};

} // namespace orvane::test

namespace orvane {
using test::MainForm;
}
