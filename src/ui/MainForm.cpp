#include "ui/MainForm.h"

#include "platform/LocaleText.h"
#include "platform/SafeFile.h"
#include "ui/ScreenFit.h"
#include "ui/SelectPortDialog.h"
#include "ui_MainForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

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
  FrameWatch.setInterval(25);
  connect(&FrameWatch, &QTimer::timeout, this, &TFormMain::AdoptFrame);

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
  Settings.emplace(Dirs, ErrorBox);
  create(); // the platform window, so its frame is known where the platform can tell
  AssumedFrame = frameGeometry().size() - size();
  Settings->LoadSettings(*this);
}

void TFormMain::AdoptFrame() {
  // Some desktops add the frame a little after the window appears: once it
  // is known, give the window the outer position and size the settings asked
  // for, so they do not drift from one run to the next.
  const QSize frame = frameGeometry().size() - size();
  if (frame.isNull() && ++FrameWatchTicks < 80)
    return;
  FrameWatch.stop();
  const QSize delta = frame - AssumedFrame;
  if (!delta.isNull()) {
    setMinimumSize(minimumSize() - delta);
    resize(size() - delta);
  }
  if (StoredPosition)
    move(*StoredPosition);
}

void TFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (!FrameAdopted) {
    FrameAdopted = true;
    FrameWatch.start();
  }
}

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
    Guarded(this, [this] { Settings->SaveSettings(*this); });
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
  ForceFolder(Dirs.DataDir, ErrorBox);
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
  const TStoredPlacement stored = Settings->ChartPlacement();
  QSize size = chart.size();
  if (stored.Width && stored.Height)
    size = QSize(*stored.Width, *stored.Height);
  const QPoint at = stored.Left && stored.Top ? QPoint(*stored.Left, *stored.Top)
                                              : QPoint(frameGeometry().right() + 8, frameGeometry().top());
  // Not shown yet, the chart has no frame of its own: the main window's tells its size.
  const QSize frameExtra = frameGeometry().size() - QWidget::size();
  const QScreen *screen = QGuiApplication::screenAt(at);
  if (!screen)
    screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QRect frame(at, size + frameExtra);
  if (screen)
    frame = FitOnScreen(frame, screen->availableGeometry());
  chart.resize(frame.size() - frameExtra);
  chart.move(frame.topLeft());
}

void TFormMain::SaveChartPlacement() {
  if (!ChartForm || !Settings)
    return;
  const QMainWindow &chart = ChartForm->Window();
  Settings->SaveChartPlacement(chart.pos().x(), chart.pos().y(), chart.width(), chart.height());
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
    Settings->LastPortUsed = ToAnsi(text);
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

// Outer placement: the frame is part of the window's position and size.
int TFormMain::Left() const { return pos().x(); }
int TFormMain::Top() const { return pos().y(); }
int TFormMain::Width() const { return frameGeometry().width(); }
int TFormMain::Height() const { return frameGeometry().height(); }

void TFormMain::SetLeft(int left) {
  move(left, pos().y());
  StoredPosition = pos();
}
void TFormMain::SetTop(int top) {
  move(pos().x(), top);
  StoredPosition = pos();
}

// A window never grows beyond the desktop: a stored size of millions of
// pixels would take gigabytes and freeze the desktop.
QSize TFormMain::DesktopSize() const {
  const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableVirtualGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
void TFormMain::SetWidth(int width) {
  width = std::min(width, DesktopSize().width());
  resize(width - (frameGeometry().width() - QWidget::width()), QWidget::height());
}
void TFormMain::SetHeight(int height) {
  height = std::min(height, DesktopSize().height());
  resize(QWidget::width(), height - (frameGeometry().height() - QWidget::height()));
}
void TFormMain::SetMinimumSize(int width, int height) {
  setMinimumSize(width - (frameGeometry().width() - QWidget::width()),
                 height - (frameGeometry().height() - QWidget::height()));
}

int TFormMain::ControlPanelWidth() const { return ui->PnlControl->width(); }
int TFormMain::DockWidth() const { return ui->PnlControlDock->width(); }
void TFormMain::SetDockLeft(int left) {
  DockRightDistance = ui->PnlControl->width() - left;
  ui->PnlControlDock->move(left, ui->PnlControlDock->y());
}

std::vector<std::string> TFormMain::PortListItems() const { return Ports->Items(); }

void TFormMain::SetPortListText(const std::string &text) { Ports->SetText(text); }

} // namespace orvane
