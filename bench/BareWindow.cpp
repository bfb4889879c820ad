// Yardsticks for start-up, built the way OrvaneKVX is: a bare Qt window with
// one line of text, and (EMPTY_WINDOW) an empty one. Any window that shows
// text pays for the font system's start-up, which an empty frame never does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare Qt window");
#ifndef EMPTY_WINDOW
  window.setCentralWidget(new QLabel("A line of text"));
#endif
  window.resize(317, 326);
  window.show();
  return app.exec();
}
