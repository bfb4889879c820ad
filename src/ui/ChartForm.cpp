#include "ui/ChartForm.h"

#include "meter/OrvaneData.h"
#include "meter/SafeFile.h"
#include "ui/ErrorBox.h"
#include "ui_ChartForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QFileDialog>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#ifdef ORVANE_HAVE_SVG
#include <QSvgGenerator>
#endif

#include <cmath>

namespace orvane {

namespace {
const char *const NoReading = "No reading shown";
}

TFormChart::TFormChart(QString dataDir, QWidget *parent)
    : QMainWindow(parent, Qt::Window), ui(std::make_unique<Ui::TFormChart>()), DataDir(std::move(dataDir)) {
  ui->setupUi(this);
  ui->ChartView->setRenderHint(QPainter::Antialiasing);
  connect(ui->miSaveImage, &QAction::triggered, this, [this] { Guarded(this, [this] { miSaveImageClick(); }); });
  ShowStatus(NoReading);
}

TFormChart::~TFormChart() = default;

void TFormChart::Show(const std::optional<TChartReading> &reading) {
  if (!reading)
    ShowStatus(NoReading);
  else if (!reading->Intact)
    ShowStatus(reading->Status);
  else
    Plot(*reading);
}

void TFormChart::ShowStatus(const QString &text) {
  ui->LblStatus->setText(text);
  ui->ChartPages->setCurrentWidget(ui->PageStatus);
  ui->miSaveImage->setEnabled(false);
}

void TFormChart::Plot(const TChartReading &reading) {
  auto chart = std::make_unique<QChart>();
  chart->legend()->hide();
  QStringList title;
  for (const QString &line : reading.Header)
    title << line.toHtmlEscaped();
  chart->setTitle(title.join("<br>"));

  // The meter does not say when its first value was taken, so values are
  // numbered 1 to n rather than placed in time.
  QList<QPointF> points;
  int leftOut = 0;
  for (qsizetype i = 0; i < reading.Values.size(); ++i) {
    bool number = false;
    const double value = QLocale::c().toDouble(reading.Values[i], &number);
    if (number && std::isfinite(value))
      points << QPointF(static_cast<double>(i + 1), value);
    else
      ++leftOut;
  }

  auto *y = new QValueAxis;
  chart->addAxis(y, Qt::AlignLeft);
  if (reading.Request == rkDailyTotals) {
    auto *set = new QBarSet("Daily Totals");
    QStringList numbers;
    for (const QPointF &p : points) {
      *set << p.y();
      numbers << QString::number(static_cast<int>(p.x()));
    }
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(numbers);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    series->attachAxis(y);
  } else {
    QXYSeries *series = reading.Request == rkThirtyMinAvg ? static_cast<QXYSeries *>(new QLineSeries)
                                                           : static_cast<QXYSeries *>(new QScatterSeries);
    series->append(points);
    chart->addSeries(series);
    auto *x = new QValueAxis;
    x->setLabelFormat("%d");
    x->setRange(1, std::max<double>(2, static_cast<double>(reading.Values.size())));
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    series->attachAxis(y);
  }
  double low = 0, high = 1; // zero always shows
  for (const QPointF &p : points) {
    low = std::min(low, p.y());
    high = std::max(high, p.y());
  }
  y->setRange(low, high);
  y->applyNiceNumbers();

  ui->LblNote->setText(leftOut == 0 ? QString()
                       : leftOut == 1 ? QString("1 value is not a number and is left out")
                                      : QString("%1 values are not numbers and are left out").arg(leftOut));
  ui->LblNote->setVisible(leftOut > 0);
  // The view takes the new chart and lets go of the one it had.
  QChart *old = ui->ChartView->chart();
  Drawn = chart.release();
  ui->ChartView->setChart(Drawn);
  delete old;
  FileStem = reading.FileStem;
  ui->ChartPages->setCurrentWidget(ui->PagePlot);
  ui->miSaveImage->setEnabled(true);
}

void TFormChart::SaveImage(const QString &path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
#ifdef ORVANE_HAVE_SVG
  if (path.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(ui->ChartView->size());
    svg.setViewBox(QRect(QPoint(0, 0), ui->ChartView->size()));
    svg.setTitle(windowTitle());
    QPainter painter(&svg);
    ui->ChartView->render(&painter);
    painter.end();
  } else
#endif
  {
    ui->ChartView->grab().toImage().save(&buffer, "PNG");
  }
  WriteFileReplacing(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()));
}

void TFormChart::miSaveImageClick() {
  if (!SaveDialog) {
    SaveDialog = std::make_unique<QFileDialog>(this);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters{"PNG Image (*.png)"};
#ifdef ORVANE_HAVE_SVG
    filters << "SVG Image (*.svg)";
#endif
    SaveDialog->setNameFilters(filters);
  }
  QDir().mkpath(DataDir);
  SaveDialog->setDirectory(DataDir);
  SaveDialog->selectNameFilter(SaveDialog->nameFilters().first());
  SaveDialog->selectFile((FileStem.isEmpty() ? QString("Chart") : FileStem) + ".png");
  if (SaveDialog->exec() == QDialog::Accepted && !SaveDialog->selectedFiles().isEmpty())
    SaveImage(SaveDialog->selectedFiles().first());
}

QChart *TFormChart::Chart() const { return Plotted() ? Drawn : nullptr; }
QString TFormChart::StatusText() const { return ui->LblStatus->text(); }
QString TFormChart::NoteText() const { return ui->LblNote->text(); }
bool TFormChart::Plotted() const { return ui->ChartPages->currentWidget() == ui->PagePlot; }

} // namespace orvane
