#include "ui/MainForm.h"

#include "platform/LocaleText.h"
#include "platform/SafeFile.h"
#include "ui/SelectPortDialog.h"
#include "ui_MainForm.h"

#include <QCloseEvent>
#include <QLineEdit>

namespace orvane {

TMainFormDeps TMainFormDeps::FromSystem() {
  TMainFormDeps deps;
  deps.Paths = TSystemPaths::FromEnvironment();
  deps.PortMapSource = [paths = deps.Paths] { return TPortMap::FromSystem(paths); };
  return deps;
}

TFormMain::TFormMain(TMainFormDeps deps, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFormMain>()), Deps(std::move(deps)), ComPort(TPortMap()),
      ErrorBox(this),
      // "*.*" alone would hide names without a dot; the shown texts stay as they are.
      SaveDialog(this, {"Comma Separated Values (*.csv)", "Any File (*.*) (*)"}, QFileDialog::HideNameFilterDetails) {
  ui->setupUi(this);
  Ports.emplace(*ui->PortListBox, *ui->BtnOpen, std::vector<QPushButton *>{ui->BtnSample, ui->Btn30Min, ui->BtnDaily});
  DockRightDistance = ui->PnlControl->width() - ui->PnlControlDock->x();
  ui->PnlControl->installEventFilter(this);
  Placer = new TWindowPlacer(*this, TWindowPlacer::TMeasure::Outer);

  connect(ui->BtnOpen, &QPushButton::clicked, this, [this] { Guarded(this, [this] { BtnOpenClick(); }); });
  connect(ui->BtnSample, &QPushButton::clicked, this,
          [this] { Guarded(this, [this] { Protocol->RequestReading(rkSample); }); });
  connect(ui->Btn30Min, &QPushButton::clicked, this,
          [this] { Guarded(this, [this] { Protocol->RequestReading(rkThirtyMinAvg); }); });
  connect(ui->BtnDaily, &QPushButton::clicked, this,
          [this] { Guarded(this, [this] { Protocol->RequestReading(rkDailyTotals); }); });
  connect(ui->PortListBox, &QComboBox::textActivated, this, &TFormMain::PortListBoxChange);
  connect(ui->PortListBox->lineEdit(), &QLineEdit::textEdited, this, &TFormMain::PortListBoxChange);
  connect(ui->PortListBox, &TPortComboBox::PopupAboutToShow, this, &TFormMain::PortListBoxDropDown);
  connect(ui->miSaveAs, &QAction::triggered, this, [this] { Guarded(this, [this] { miSaveAsClick(); }); });
  connect(ui->miExportClipBoard, &QAction::triggered, this,
          [this] { Guarded(this, [this] { miExportClipBoardClick(); }); });
  connect(ui->miAbout, &QAction::triggered, this, [this] { Guarded(this, [this] { miAboutClick(); }); });
  connect(ui->miChart, &QAction::triggered, this, [this] { Guarded(this, [this] { miChartClick(); }); });

  ComPort.OnPortOpen = [this] { ComPortPortOpen(); };
  ComPort.OnPortClose = [this] { ComPortPortClose(); };
  ComPort.OnTriggerAvail = [this](std::string_view bytes) { ComPortTriggerAvail(bytes); };
  ComPort.OnChoosePort = [this] { return ChoosePort(); };
  ComPort.OnError = [this](const std::string &message) { ShowStandardError(this, message); };

  FormCreate();
}

TFormMain::~TFormMain() { FormClose(); }

void TFormMain::FormCreate() {
  MeterData = std::make_unique<TOrvaneData>(mkUnknown, Deps.Clock);
  setWindowTitle(FromAnsi(MeterData->GetMeterTitle()));
  Protocol = std::make_unique<TMeterProtocol>(*MeterData, static_cast<IMeterView &>(*this), ComPort);
  Ports->Fill(RefreshPortMap());
  Ports->ShowFirst();
  std::string workDir;
  try {
    workDir = GetWorkDir(Deps.Paths);
  } catch (const std::exception &e) {
    // Said once; the tool then works in the folder it uses when none is recorded.
    ShowStandardError(this, e.what());
    workDir = DefaultWorkDir(Deps.Paths);
  }
  Dirs = DeriveFolders(workDir);
  Settings.emplace(Dirs);
  create(); // the platform window, so its frame is known where the platform can tell
  LoadSettings();
}

// The window's layout: never smaller than 333 x 292 with its frame, the dock
// 6 pixels from the control panel's right edge.
void TFormMain::LoadSettings() {
  Placer->SetMinimumSize(QSize(333, 292));
  const int dockLeft = ui->PnlControl->width() - ui->PnlControlDock->width() - 6;
  DockRightDistance = ui->PnlControl->width() - dockLeft;
  ui->PnlControlDock->move(dockLeft, ui->PnlControlDock->y());

  const TMainWindowSettings stored = Settings->LoadSettings();
  Placer->Apply(stored.Placement, false); // a stored position is honoured, even off every screen
  LastPortUsed = stored.LastPortUsed;
  Ports->ShowIfListed(LastPortUsed);
}

void TFormMain::SaveSettings() { Settings->SaveSettings(Placer->Current(), LastPortUsed, ErrorBox.Reporter()); }

// The ports as they are now: adapters come and go.
const TPortMap &TFormMain::RefreshPortMap() {
  ComPort.SetPortMap(Deps.PortMapSource ? Deps.PortMapSource() : TPortMap());
  return ComPort.PortMap();
}

void TFormMain::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
}

void TFormMain::FormClose() {
  if (Closed)
    return;
  Closed = true;
  if (Settings)
    Guarded(this, [this] { SaveSettings(); });
  Guarded(this, [this] { SaveChartPlacement(); });
  Settings.reset();
  Guarded(this, [this] { ComPort.Close(); });
  ChartForm.reset();
  AboutBox.reset();
}

void TFormMain::miSaveAsClick() {
  if (!LastReading)
    return;
  const QString proposed = FromAnsi(TOrvaneData::RequestFileStem(LastReading->Request) + ".csv");
  // Made now, even if the user then cancels, so the dialog can start there.
  ForceFolder(Dirs.DataDir, ErrorBox.Reporter());
  if (const auto path = SaveDialog.Choose(QFile::decodeName(Dirs.DataDir.c_str()), proposed))
    SaveReading(*path);
}

// The reading as it is now: it may have grown while the dialog was open.
void TFormMain::SaveReading(const QString &path) {
  if (LastReading)
    WriteFileReplacing(QFile::encodeName(path).toStdString(), ExportText(*LastReading));
}

void TFormMain::miExportClipBoardClick() { ExportToClipboard(); }

void TFormMain::ExportToClipboard() {
  if (LastReading)
    Clipboard.SetText(ExportText(*LastReading));
}

void TFormMain::miChartClick() {
  if (!ChartForm) {
    ChartForm = Deps.ChartFactory(QFile::decodeName(Dirs.DataDir.c_str()), this);
    PlaceChart(ChartForm->Window());
  }
  ChartForm->Show(Shown.get());
  QMainWindow &chart = ChartForm->Window();
  chart.show();
  chart.raise();
  chart.activateWindow();
}

// Where it was left, or beside the main window the first time; wholly on a screen either way.
void TFormMain::PlaceChart(QMainWindow &chart) {
  TStoredPlacement stored = Settings->ChartPlacement();
  if (!stored.Width || !stored.Height)
    stored.Width = stored.Height = std::nullopt;
  if (!stored.Left || !stored.Top) {
    stored.Left = frameGeometry().right() + 8;
    stored.Top = frameGeometry().top();
  }
  ChartPlacer = new TWindowPlacer(chart, TWindowPlacer::TMeasure::Inner);
  // Not shown yet, the chart has no frame of its own: the main window's tells its size.
  ChartPlacer->AssumeFrame(frameGeometry().size() - QWidget::size());
  ChartPlacer->Apply(stored, true);
}

void TFormMain::SaveChartPlacement() {
  if (ChartPlacer && Settings)
    Settings->SaveChartPlacement(ChartPlacer->Current());
}

void TFormMain::miAboutClick() {
  // Made when first shown, then kept so that it reopens where it was left.
  if (!AboutBox)
    AboutBox = std::make_unique<TFormAbout>(Deps.Version, this);
  AboutBox->exec();
}

int TFormMain::GetPortNum() const { return Ports->PortNumber(); }

void TFormMain::BtnOpenClick() {
  if (ComPort.IsOpen()) {
    ComPort.Close();
    return;
  }
  ComPort.SetComNumber(CheckedComNumber(GetPortNum()));
  try {
    ComPort.Open();
  } catch (...) {
    // A failed opening leaves the port shut, without a port-closed event when
    // it got as far as opening: the controls follow the port.
    if (!ComPort.IsOpen())
      ComPortPortClose();
    throw;
  }
}

std::optional<int> TFormMain::ChoosePort() { return TSelectPortDialog::Choose(PresentPorts(ComPort.PortMap()), this); }

void TFormMain::ComPortPortOpen() {
  Ports->ShowOpen(true);
  Protocol->SendIdentify();
}

void TFormMain::ComPortPortClose() {
  Protocol->PortClosed();
  if (Closed)
    return; // a window on its way out shows nothing more
  Ports->ShowOpen(false);
  ClearDisplay();
  setWindowTitle(FromAnsi(MeterData->GetMeterTitle()));
}

void TFormMain::ComPortTriggerAvail(std::string_view bytes) { Protocol->TakeBytes(bytes); }

void TFormMain::PortListBoxChange(const QString &text) {
  if (Settings)
    LastPortUsed = ToAnsi(text);
}

void TFormMain::PortListBoxDropDown() {
  if (ComPort.IsOpen())
    return;
  Ports->Refill(RefreshPortMap());
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event) {
  // The dock is anchored to the control panel's right edge.
  if (watched == ui->PnlControl && event->type() == QEvent::Resize)
    ui->PnlControlDock->move(ui->PnlControl->width() - DockRightDistance, ui->PnlControlDock->y());
  return QMainWindow::eventFilter(watched, event);
}

void TFormMain::ClearDisplay() {
  ui->MemoTerminal->clear();
  Shown.reset();
  UpdateChart();
}

void TFormMain::ShowReading(TReading reading) {
  QString shown = FromAnsi(DisplayText(reading));
  shown.replace("\r\n", "\n");
  ui->MemoTerminal->setPlainText(shown);
  Shown = LastReading = std::make_shared<const TReading>(std::move(reading));
  UpdateChart();
}

void TFormMain::KeepReading(TReading reading) { LastReading = std::make_shared<const TReading>(std::move(reading)); }

void TFormMain::UpdateChart() {
  if (ChartForm && ChartForm->Window().isVisible())
    ChartForm->Show(Shown.get());
}

void TFormMain::SetExportEnabled(bool enabled) {
  ui->miSaveAs->setEnabled(enabled);
  ui->miExportClipBoard->setEnabled(enabled);
}

void TFormMain::SetCaption(const std::string &caption) { setWindowTitle(FromAnsi(caption)); }

} // namespace orvane
