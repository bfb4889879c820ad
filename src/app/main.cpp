#include "meter/SafeFile.h"
#include "ui/AboutForm.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[]) {
  orvane::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  orvane::LoadResources();
  QApplication::setWindowIcon(QIcon(":/orvane/orvanekvx.png"));
  QGuiApplication::setDesktopFileName("orvanekvx");
  orvane::TFormMain form(orvane::TMainFormDeps::FromSystem());
  form.show();
  return app.exec();
}
