#include "ui/ChartWindow.h"

#include "port/LocaleText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <stdexcept>

namespace orvane {

namespace {
#ifdef _WIN32
const char *const ModuleSuffix = ".dll";
#else
const char *const ModuleSuffix = ".so";
#endif
} // namespace

TChartFactory ChartModuleFactory(QStringList folders) {
  return [folders = std::move(folders)](const QString &dataDir, QWidget *parent) {
    QString failure;
    for (const QString &folder : folders) {
      // Kept loaded: the window it makes may live until the program ends.
      const QString path = folder + "/orvanekvx-chart" + ModuleSuffix;
      QLibrary module(path);
      if (!module.load()) {
        const bool present = QFileInfo::exists(path);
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

QStringList ChartModuleFolders() {
  const QString program = QCoreApplication::applicationDirPath();
  return {program + "/" ORVANE_CHART_MODULE_DIR, program};
}

} // namespace orvane
