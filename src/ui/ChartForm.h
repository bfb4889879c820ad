#pragma once

#include "ui/ChartWindow.h"
#include "ui/SaveFileDialog.h"

#include <memory>

class QChart;

namespace Ui {
class TFormChart;
}

namespace orvane {

// The shape of the reading shown in the main window: half-hour averages as a
// line, daily totals as bars, anything else as points, numbered 1 to n.
class TFormChart : public QMainWindow, public IChartWindow {
  Q_OBJECT
public:
  TFormChart(QString dataDir, QWidget *parent);
  ~TFormChart() override;

  QMainWindow &Window() override { return *this; }
  void Show(const TReading *reading) override;
  // Saves what is drawn: SVG for a name ending in ".svg", PNG otherwise.
  void SaveImage(const QString &path);

  QChart *Chart() const;
  QString StatusText() const;
  QString NoteText() const;
  bool Plotted() const;

private:
  void Plot(const TReading &reading);
  void ShowStatus(const QString &text);
  void ShowLeftOut(int leftOut);
  void miSaveImageClick();

  std::unique_ptr<Ui::TFormChart> ui;
  QString DataDir;
  QString FileStem;
  QChart *Drawn = nullptr; // owned by the view
  TSaveFileDialog SaveDialog;
};

} // namespace orvane
