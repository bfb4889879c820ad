#pragma once

#include "meter/MeterProtocol.h"
#include "meter/OrvaneData.h"
#include "port/ComPort.h"
#include "port/PortMap.h"
#include "settings/WindowSettings.h"
#include "settings/WorkDir.h"
#include "ui/AboutForm.h"
#include "ui/ChartWindow.h"
#include "ui/ErrorBox.h"
#include "ui/PortPanel.h"
#include "ui/QtClipboard.h"
#include "ui/SaveFileDialog.h"
#include "ui/WindowPlacer.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TFormMain;
}

namespace orvane {

// What the main window takes from its surroundings, so tests can supply their own.
struct TMainFormDeps {
  TSystemPaths Paths;
  std::function<TPortMap()> PortMapSource; // the ports as they are now
  TLocalClock Clock = SystemLocalTime;
  TVersionSource Version = ProgramVersion;
  TChartFactory ChartFactory = [](const QString &dataDir, QWidget *parent) {
    return ChartModuleFactory(ChartModuleFolders())(dataDir, parent);
  };

  static TMainFormDeps FromSystem();
};

// The tool's window: port list, open and close, the three requests, the display.
class TFormMain : public QMainWindow, private IMeterView {
  Q_OBJECT
public:
  explicit TFormMain(TMainFormDeps deps, QWidget *parent = nullptr);
  ~TFormMain() override;

  int GetPortNum() const;
  const TFolders &Folders() const { return Dirs; }
  // The reading under way, to look at.
  const TOrvaneData &Record() const { return *MeterData; }
  // The display, export commands and caption as the protocol sees them.
  IMeterView &MeterView() { return *this; }
  // The chart window, once "View" -> "Chart" has opened it.
  IChartWindow *ChartWindow() const { return ChartForm.get(); }
  bool PortIsOpen() const { return ComPort.IsOpen(); }

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormCreate();
  void FormClose();
  void BtnOpenClick();
  void ComPortPortOpen();
  void ComPortPortClose();
  void ComPortTriggerAvail(std::string_view bytes);
  void PortListBoxChange(const QString &text);
  void PortListBoxDropDown();
  void miSaveAsClick();
  void SaveReading(const QString &path);
  void miExportClipBoardClick();
  void ExportToClipboard();
  void miAboutClick();
  void miChartClick();
  void LoadSettings();
  void SaveSettings();
  void PlaceChart(QMainWindow &chart);
  void SaveChartPlacement();
  void UpdateChart();
  std::optional<int> ChoosePort();
  const TPortMap &RefreshPortMap();

  // IMeterView
  void ClearDisplay() override;
  void ShowReading(TReading reading) override;
  void KeepReading(TReading reading) override;
  void SetExportEnabled(bool enabled) override;
  void SetCaption(const std::string &caption) override;

  std::unique_ptr<Ui::TFormMain> ui;
  std::optional<TPortPanel> Ports;
  TMainFormDeps Deps;
  std::unique_ptr<TOrvaneData> MeterData;
  std::unique_ptr<TFormAbout> AboutBox;
  TComPort ComPort;
  std::unique_ptr<TMeterProtocol> Protocol;
  TErrorMessageBox ErrorBox;
  TQtClipboard Clipboard;
  TSaveFileDialog SaveDialog;
  std::unique_ptr<IChartWindow> ChartForm;
  // One copy of a reading of up to a MiB, for the display and the export.
  std::shared_ptr<const TReading> Shown;       // what the display shows, for the chart
  std::shared_ptr<const TReading> LastReading; // what the export commands deliver; outlives the display
  std::optional<TWindowSettings> Settings;
  std::string LastPortUsed;
  TWindowPlacer *Placer;                // a child of this window
  TWindowPlacer *ChartPlacer = nullptr; // a child of the chart window
  TFolders Dirs;
  int DockRightDistance = 0; // from the dock's left edge to the panel's right edge
  bool Closed = false;
};

} // namespace orvane
