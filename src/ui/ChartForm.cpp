/*
 * Draws a reading as a chart, or shows a status text in its place, and saves the drawn view as an
 * image. Show chooses between ShowStatus and Plot, which switch the pages of ChartPages; the
 * current page is also the record of whether a chart is on view. Plot turns the export values into
 * numbered points, adds the series that suits the request and hands the finished chart to the
 * view. SaveImage renders that view in memory before writing the file.
 */
#include "ui/ChartForm.h"

#include "platform/LocaleText.h"
#include "platform/SafeFile.h"
#include "ui/ErrorBox.h"
#include "ui_ChartForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QDir>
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

QStringList ImageFilters() {
  QStringList filters{"PNG Image (*.png)"};
#ifdef ORVANE_HAVE_SVG
  filters << "SVG Image (*.svg)";
#endif
  return filters;
}

QString ChartTitle(const std::vector<std::string> &headerLines) {
  QStringList title;
  for (const auto &line : headerLines)
    title << FromAnsi(line).toHtmlEscaped();
  return title.join("<br>");
}

// The meter does not say when its first value was taken, so values are
// numbered 1 to n rather than placed in time. Values that are no number are
// left out and counted.
QList<QPointF> NumberedPoints(const std::vector<std::string> &values, int &leftOut) {
  QList<QPointF> points;
  leftOut = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    bool number = false;
    // Read in the C locale, so the decimal sign is a point whatever the user's settings are.
    const double y = QLocale::c().toDouble(FromAnsi(values[i]), &number);
    if (number && std::isfinite(y))
      points << QPointF(static_cast<double>(i + 1), y);
    else
      ++leftOut;
  }
  return points;
}

void AddBars(QChart &chart, const QString &name, const QList<QPointF> &points, QValueAxis *y) {
  auto *set = new QBarSet(name);
  QStringList numbers;
  for (const QPointF &p : points) {
    *set << p.y();
    // Labels come from the points, so a left-out value leaves no gap: bars 1 and 3 stand side by
    // side.
    numbers << QString::number(static_cast<int>(p.x()));
  }
  auto *series = new QBarSeries;
  series->append(set);
  // The series and both axes must belong to the chart before attachAxis can join them; Plot has
  // already added y.
  chart.addSeries(series);
  auto *x = new QBarCategoryAxis;
  x->append(numbers);
  chart.addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  series->attachAxis(y);
}

void AddXYSeries(QChart &chart, QXYSeries *series, const QList<QPointF> &points, std::size_t valueCount,
                 QValueAxis *y) {
  series->append(points);
  chart.addSeries(series);
  auto *x = new QValueAxis;
  x->setLabelFormat("%d");
  // Spans all the values, left-out ones included, so a gap at either end shows. The lower bound of
  // 2 keeps a single value from giving an empty range of 1 to 1.
  x->setRange(1, std::max<double>(2, static_cast<double>(valueCount)));
  chart.addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  series->attachAxis(y);
}

// Zero always shows.
void FitValueAxis(QValueAxis &y, const QList<QPointF> &points) {
  // Starting from 0 and 1 keeps the range from being empty: values 3 to 8 give 0 to 8, all zeros
  // give 0 to 1. applyNiceNumbers may then widen it to round ticks.
  double low = 0, high = 1;
  for (const QPointF &p : points) {
    low = std::min(low, p.y());
    high = std::max(high, p.y());
  }
  y.setRange(low, high);
  y.applyNiceNumbers();
}

} // namespace

TFormChart::TFormChart(QString dataDir, QWidget *parent)
    : QMainWindow(parent, Qt::Window), ui(std::make_unique<Ui::TFormChart>()), DataDir(std::move(dataDir)),
      SaveDialog(this, ImageFilters()) {
  ui->setupUi(this);
  ui->ChartView->setRenderHint(QPainter::Antialiasing);
  connect(ui->miSaveImage, &QAction::triggered, this, [this] { Guarded(this, [this] { miSaveImageClick(); }); });
  ShowStatus(NoReading);
}

TFormChart::~TFormChart() = default;

void TFormChart::Show(const TReading *reading) {
  // A null reading means that there is nothing to show; one that is not intact shows its own text
  // instead of a plot.
  if (!reading)
    ShowStatus(NoReading);
  else if (!reading->Intact())
    ShowStatus(FromAnsi(reading->ValueText));
  else
    Plot(*reading);
}

void TFormChart::ShowStatus(const QString &text) {
  ui->LblStatus->setText(text);
  ui->ChartPages->setCurrentWidget(ui->PageStatus);
  ui->miSaveImage->setEnabled(false);
}

void TFormChart::Plot(const TReading &reading) {
  // Held by the unique_ptr until the view takes it, so a throw on the way frees the half-built
  // chart and leaves the old one on view.
  auto chart = std::make_unique<QChart>();
  chart->legend()->hide();
  chart->setTitle(ChartTitle(reading.HeaderLines));
  const std::vector<std::string> values = ExportValues(reading); // the values as saved: no blanks
  int leftOut = 0;
  const QList<QPointF> points = NumberedPoints(values, leftOut);
  auto *y = new QValueAxis;
  chart->addAxis(y, Qt::AlignLeft);
  if (reading.Request == rkDailyTotals)
    AddBars(*chart, FromAnsi(RequestTexts(rkDailyTotals).Caption), points, y);
  else if (reading.Request == rkThirtyMinAvg)
    AddXYSeries(*chart, new QLineSeries, points, values.size(), y);
  else
    AddXYSeries(*chart, new QScatterSeries, points, values.size(), y);
  FitValueAxis(*y, points);
  ShowLeftOut(leftOut);

  // The view takes the new chart and lets go of the one it had.
  QChart *old = ui->ChartView->chart();
  // Stays set when ShowStatus later hides the plot, which is why Chart() asks Plotted() first.
  Drawn = chart.release();
  ui->ChartView->setChart(Drawn);
  // setChart passes ownership of the previous chart back to the caller, so it has to be deleted
  // here, and only once the view has let go of it.
  delete old;
  FileStem = FromAnsi(RequestTexts(reading.Request).FileStem);
  ui->ChartPages->setCurrentWidget(ui->PagePlot);
  ui->miSaveImage->setEnabled(true);
}

void TFormChart::ShowLeftOut(int leftOut) {
  ui->LblNote->setText(leftOut == 0   ? QString()
                       : leftOut == 1 ? QString("1 value is not a number and is left out")
                                      : QString("%1 values are not numbers and are left out").arg(leftOut));
  ui->LblNote->setVisible(leftOut > 0);
}

void TFormChart::SaveImage(const QString &path) {
  // The image is completed in memory first, so the target file is not touched while drawing is
  // under way.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
#ifdef ORVANE_HAVE_SVG
  if (path.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(ui->ChartView->size());
    // The view box equals the size, so one SVG unit is one pixel of the view.
    svg.setViewBox(QRect(QPoint(0, 0), ui->ChartView->size()));
    svg.setTitle(windowTitle());
    QPainter painter(&svg);
    ui->ChartView->render(&painter);
    // Ends the drawing before bytes is used, because the generator writes its output when the
    // painter ends.
    painter.end();
  } else
#endif
  {
    ui->ChartView->grab().toImage().save(&buffer, "PNG");
  }
  WriteFileReplacing(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()));
}

void TFormChart::miSaveImageClick() {
  QDir().mkpath(DataDir);
  // No path means that nothing is saved. The proposed name follows the last plotted request.
  if (const auto path = SaveDialog.Choose(DataDir, (FileStem.isEmpty() ? QString("Chart") : FileStem) + ".png"))
    SaveImage(*path);
}

QChart *TFormChart::Chart() const { return Plotted() ? Drawn : nullptr; }
QString TFormChart::StatusText() const { return ui->LblStatus->text(); }
QString TFormChart::NoteText() const { return ui->LblNote->text(); }
bool TFormChart::Plotted() const { return ui->ChartPages->currentWidget() == ui->PagePlot; }

} // namespace orvane
