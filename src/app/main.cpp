#include "ui/MainForm.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  orvane::TFormMain form(orvane::TMainFormDeps::FromSystem());
  form.show();
  return app.exec();
}
