#pragma once

#include "meter/Reading.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

namespace orvane {

// The chart window as the main window sees it. The chart lives in a module of
// its own, loaded when first asked for, so that the charting libraries cost
// nothing at start-up.
class IChartWindow {
public:
  virtual ~IChartWindow() = default;
  virtual QMainWindow &Window() = 0;
  // Redraws for the reading shown (none: nothing is shown), or shows why
  // there is nothing to draw.
  virtual void Show(const TReading *reading) = 0;
};

using TChartFactory = std::function<std::unique_ptr<IChartWindow>(const QString &dataDir, QWidget *parent)>;

// The module's entry point.
using TCreateChartWindow = IChartWindow *(const QString &dataDir, QWidget *parent);
inline constexpr char CreateChartWindowSymbol[] = "OrvaneCreateChartWindow";

// Loads the chart module from the first of these folders that holds it.
TChartFactory ChartModuleFactory(QStringList folders);
// Loads the module now, without making a chart, and keeps it loaded; whether
// that worked. The factory then finds it loaded.
bool PreloadChartModule(const QStringList &folders);
// The folders an installed or freshly built program keeps the module in.
QStringList ChartModuleFolders();

} // namespace orvane
