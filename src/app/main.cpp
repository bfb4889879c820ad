#include "platform/HostSystem.h"
#include "platform/SafeFile.h"
#include "ui/AboutForm.h"
#include "ui/AppIcon.h"
#include "ui/ChartWindow.h"
#include "ui/MainForm.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  orvane::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  orvane::LoadResources();
  QApplication::setWindowIcon(orvane::AppIcon());
  QGuiApplication::setDesktopFileName("orvanekvx");
  // Wine 8 ends the thread of each serial wait without taking it off the
  // loader's list, and a DLL with thread-local storage loaded after that walks
  // freed memory and crashes or hangs. Under Wine the chart's DLL is loaded
  // before any port can open; on Windows it waits until the chart is asked for.
  if (orvane::RunningUnderWine())
    orvane::PreloadChartModule(orvane::ChartModuleFolders());
  orvane::TFormMain form(orvane::TMainFormDeps::FromSystem());
  form.show();
  return app.exec();
}
