#include "ui/ChartWindow.h"

#include "platform/LocaleText.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <algorithm>
#include <stdexcept>

namespace orvane {

namespace {
// A module file in the folder, whatever the platform calls it.
bool HoldsModule(const QString &folder) {
  const auto files = QDir(folder).entryList({"orvanekvx-chart.*"}, QDir::Files);
  return std::any_of(files.begin(), files.end(), [](const QString &name) { return QLibrary::isLibrary(name); });
}
} // namespace

TChartFactory ChartModuleFactory(QStringList folders) {
  return [folders = std::move(folders)](const QString &dataDir, QWidget *parent) {
    QString failure;
    for (const QString &folder : folders) {
      // Kept loaded: the window it makes may live until the program ends.
      QLibrary module(folder + "/orvanekvx-chart");
      if (!module.load()) {
        const bool present = HoldsModule(folder);
        if (present || failure.isEmpty())
          failure = module.errorString();
        if (present)
          break; // there, but unusable: that is the reason to give
        continue;
      }
      auto *create = reinterpret_cast<TCreateChartWindow *>(module.resolve(CreateChartWindowSymbol));
      if (!create)
        throw std::runtime_error(ToAnsi("Cannot load the chart: " + module.errorString()));
      return std::unique_ptr<IChartWindow>(create(dataDir, parent));
    }
    if (failure.isEmpty())
      failure = "no folder to look in";
    throw std::runtime_error(ToAnsi("Cannot load the chart: " + failure));
  };
}

bool PreloadChartModule(const QStringList &folders) {
  return std::any_of(folders.begin(), folders.end(),
                     [](const QString &folder) { return QLibrary(folder + "/orvanekvx-chart").load(); });
}

QStringList ChartModuleFolders() {
  const QString program = QCoreApplication::applicationDirPath();
  return {program + "/" ORVANE_CHART_MODULE_DIR, program};
}

} // namespace orvane
