#pragma once

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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

// The chart window as the main window sees it. The chart lives in a module of
// its own, loaded when first asked for, so that the charting libraries cost
// nothing at start-up.
class IChartWindow {
public:
  virtual ~IChartWindow() = default;
  virtual QMainWindow &Window() = 0;
  // Redraws for the reading shown, or shows why there is nothing to draw.
  virtual void Show(const std::optional<TChartReading> &reading) = 0;
};

using TChartFactory = std::function<std::unique_ptr<IChartWindow>(const QString &dataDir, QWidget *parent)>;

// The module's entry point.
using TCreateChartWindow = IChartWindow *(const QString &dataDir, QWidget *parent);
inline constexpr char CreateChartWindowSymbol[] = "OrvaneCreateChartWindow";

// Loads the chart module from the first of these folders that holds it.
TChartFactory ChartModuleFactory(QStringList folders);
// The folders an installed or freshly built program keeps the module in.
QStringList ChartModuleFolders();

} // namespace orvane
