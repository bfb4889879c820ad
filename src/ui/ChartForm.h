#pragma once

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QChart;
class QFileDialog;

namespace Ui {
class TFormChart;
}

namespace orvane {

// A reading as the main window shows it.
struct TChartReading {
  QStringList Header;       // the three header lines
  QStringList Values;       // one per value, blanks removed
  std::uint8_t Request = 0; // TRequestKind
  bool Intact = false;
  QString Status;   // "Data Error..." or "No Data Available" when not intact
  QString FileStem; // for the image's proposed name
};

// The shape of the reading shown in the main window: half-hour averages as a
// line, daily totals as bars, anything else as points, numbered 1 to n.
class TFormChart : public QMainWindow {
  Q_OBJECT
public:
  TFormChart(QString dataDir, QWidget *parent);
  ~TFormChart() override;

  // Redraws for the reading shown, or shows why there is nothing to draw.
  void Show(const std::optional<TChartReading> &reading);
  // Saves what is drawn: SVG for a name ending in ".svg", PNG otherwise.
  void SaveImage(const QString &path);

  QChart *Chart() const;
  QString StatusText() const;
  QString NoteText() const;
  bool Plotted() const;

private:
  void Plot(const TChartReading &reading);
  void ShowStatus(const QString &text);
  void miSaveImageClick();

  std::unique_ptr<Ui::TFormChart> ui;
  QString DataDir;
  QString FileStem;
  QChart *Drawn = nullptr; // owned by the view
  std::unique_ptr<QFileDialog> SaveDialog;
};

} // namespace orvane
