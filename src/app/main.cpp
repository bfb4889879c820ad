#include "platform/SafeFile.h"
#include "ui/AboutForm.h"
#include "ui/AppIcon.h"
#include "ui/MainForm.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  orvane::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  orvane::LoadResources();
  QApplication::setWindowIcon(orvane::AppIcon());
  QGuiApplication::setDesktopFileName("orvanekvx");
  orvane::TFormMain form(orvane::TMainFormDeps::FromSystem());
  form.show();
  return app.exec();
}
