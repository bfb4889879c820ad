// The chart as a module of its own: the window loads it on first use.
#include "ui/ChartForm.h"

#include <string_view>

extern "C" Q_DECL_EXPORT orvane::IChartWindow *OrvaneCreateChartWindow(const QString &dataDir, QWidget *parent) {
  return new orvane::TFormChart(dataDir, parent);
}

// The loader finds the entry point by this name and calls it with this type.
static_assert(std::string_view(orvane::CreateChartWindowSymbol) == "OrvaneCreateChartWindow");
[[maybe_unused]] static constexpr orvane::TCreateChartWindow *EntryPoint = &OrvaneCreateChartWindow;
