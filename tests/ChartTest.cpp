#include "MainFormFixture.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScreen>

namespace orvane {
namespace {

using test::OnNextModal;
using test::QueuePort;

class Chart : public MainForm {
protected:
  TFormChart *OpenChart(TFormMain &form) {
    Child<QAction>(form, "miChart")->trigger();
    return dynamic_cast<TFormChart *>(form.ChartWindow());
  }
  void Take(TFormMain &form, const char *button, const char *caption) {
    QTest::mouseClick(Button(form, button), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Memo(form).contains(caption); }, 5000));
  }
  static std::vector<double> Numbers(TMeterKind kind, TRequestKind request) {
    std::vector<double> numbers;
    for (const auto &value : TVirtualMeter::Values(kind, request))
      numbers.push_back(std::stod(value));
    return numbers;
  }
};

TEST_F(Chart, EachReadingIsDrawnInItsShapeAndFollowsTheWindow) {
  TFormMain form(Deps());
  form.show();
  const auto menus = Child<QMenuBar>(form, "MainMenu")->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[1]->text(), "View") << "between File and Help";
  TFormChart *chart = OpenChart(form);
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
  EXPECT_FALSE(chart->isModal());
  EXPECT_EQ(chart->StatusText(), "No reading shown");
  EXPECT_EQ(OpenChart(form), chart) << "one instance";

  ASSERT_TRUE(OpenAndIdentify(form));
  Take(form, "Btn30Min", "30 Min Avg");
  ASSERT_TRUE(chart->Plotted());
  EXPECT_EQ(chart->Chart()->title(), "12/15/26 09:30:00<br>30 Min Avg<br>Quantum Flux Meter");
  auto *line = qobject_cast<QLineSeries *>(chart->Chart()->series().value(0));
  ASSERT_NE(line, nullptr);
  const auto averages = Numbers(mkQuantum, rkThirtyMinAvg);
  ASSERT_EQ(line->count(), static_cast<int>(averages.size()));
  for (int i = 0; i < line->count(); ++i)
    EXPECT_EQ(line->at(i), QPointF(i + 1, averages[static_cast<std::size_t>(i)])) << i;
  EXPECT_EQ(chart->NoteText(), "");

  Take(form, "BtnDaily", "Daily Totals");
  auto *bars = qobject_cast<QBarSeries *>(chart->Chart()->series().value(0));
  ASSERT_NE(bars, nullptr);
  const auto totals = Numbers(mkQuantum, rkDailyTotals);
  ASSERT_EQ(bars->barSets().value(0)->count(), static_cast<int>(totals.size()));
  for (int i = 0; i < bars->barSets()[0]->count(); ++i)
    EXPECT_EQ(bars->barSets()[0]->at(i), totals[static_cast<std::size_t>(i)]);

  Take(form, "BtnSample", "Sample Data");
  auto *points = qobject_cast<QScatterSeries *>(chart->Chart()->series().value(0));
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->count(), 3);

  QTest::mouseClick(Button(form, "BtnOpen"), Qt::LeftButton);
  EXPECT_FALSE(chart->Plotted()) << "closing the port clears it";
  EXPECT_EQ(chart->StatusText(), "No reading shown");
}

TEST_F(Chart, ReadingThatIsNotIntactShowsItsStatusAndOddValuesAreCounted) {
  TFormMain form(Deps());
  TFormChart *chart = OpenChart(form);
  QueuePort port;
  TOrvaneData record(mkQuantum);
  TMeterProtocol protocol(record, form.MeterView(), port);
  protocol.TakeBytes("\b");
  const auto feed = [&](const std::string &bytes) { protocol.TakeBytes(bytes); };
  protocol.RequestReading(rkSample);
  feed("\r\n1\r\nX");
  EXPECT_EQ(chart->StatusText(), "Data Error...");
  protocol.RequestReading(rkSample);
  feed("\x1a");
  EXPECT_EQ(chart->StatusText(), "No Data Available");
  protocol.RequestReading(rkSample);
  feed("\r\n1-2\r\n5\r\n\r\n7\r\n\x1a");
  ASSERT_TRUE(chart->Plotted());
  auto *points = qobject_cast<QScatterSeries *>(chart->Chart()->series().value(0));
  EXPECT_EQ(points->points(), (QList<QPointF>{{2, 5}, {4, 7}}));
  EXPECT_EQ(chart->NoteText(), "2 values are not numbers and are left out");
}

TEST_F(Chart, ImageIsSavedAsDrawnAndThePlacementIsRemembered) {
  {
    TFormMain form(Deps());
    form.show();
    TFormChart *chart = OpenChart(form);
    ASSERT_TRUE(OpenAndIdentify(form));
    Take(form, "BtnDaily", "Daily Totals");
    chart->resize(520, 400);
    chart->move(60, 70);
    QApplication::processEvents();

    // Through the dialog: the data folder and the reading's name are proposed.
    QString proposed;
    OnNextModal([&](QWidget *modal) {
      auto *dialog = qobject_cast<QFileDialog *>(modal);
      proposed = dialog->selectedFiles().value(0);
      static_cast<QDialog *>(dialog)->accept();
    });
    Child<QAction>(*chart, "miSaveImage")->trigger();
    EXPECT_EQ(proposed.toStdString(), dir / "work/Data/Daily.png");
    QImage image(proposed);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), Child<QWidget>(*chart, "ChartView")->size());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
      for (int x = 0; x < image.width(); x += 7)
        colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3) << "not blank";

    chart->SaveImage(QString::fromStdString(dir / "work/Data/Daily.svg"));
    EXPECT_TRUE(test::ReadAll(dir / "work/Data/Daily.svg").starts_with("<?xml"));
    form.close();
  }
  EXPECT_NE(
      test::ReadAll(dir / "work/Inifiles/OrvaneKVX.ini").find("[Chart]\nTop=70\nLeft=60\nWidth=520\nHeight=400\n"),
      std::string::npos);
  TFormMain again(Deps());
  TFormChart *chart = OpenChart(again);
  EXPECT_EQ(chart->pos(), QPoint(60, 70));
  EXPECT_EQ(chart->size(), QSize(520, 400));
}

TEST_F(Chart, OpensWhollyOnTheScreenBesideAWindowAtItsEdgeOrWhereverItWasLeft) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const auto onScreen = [&](const QWidget *chart) { return available.contains(chart->frameGeometry()); };
  {
    TFormMain form(Deps());
    form.show();
    form.move(available.right() - form.frameGeometry().width() / 2, available.top() + 10);
    TFormChart *chart = OpenChart(form);
    EXPECT_TRUE(onScreen(chart)) << "at " << chart->x() << "," << chart->y() << ", " << chart->width() << " wide";
    chart->close();
    form.close();
  }
  // A place and size left on a larger desktop than this one.
  test::WriteAll(dir / "work/Inifiles/OrvaneKVX.ini", "[Chart]\nTop=-300\nLeft=5000\nWidth=3000\nHeight=2000\n");
  TFormMain form(Deps());
  form.show();
  TFormChart *chart = OpenChart(form);
  EXPECT_TRUE(onScreen(chart)) << "at " << chart->x() << "," << chart->y() << ", " << chart->width() << " wide";
  EXPECT_EQ(chart->frameGeometry().size(), available.size());
}

TEST_F(Chart, TheModuleCanBeLoadedBeforeTheChartIsAskedFor) {
  EXPECT_FALSE(PreloadChartModule({QString::fromStdString(dir / "nowhere")}));
  EXPECT_TRUE(PreloadChartModule({QString::fromStdString(dir / "nowhere"), ORVANE_CHART_MODULE_BUILT}));
}

TEST_F(Chart, WindowLoadsTheChartModuleOnFirstUseAndSaysWhyWhenItCannot) {
  TMainFormDeps deps = Deps();
  deps.ChartFactory = ChartModuleFactory({QString::fromStdString(dir / "nowhere"), ORVANE_CHART_MODULE_BUILT});
  TFormMain form(deps);
  form.show();
  Child<QAction>(form, "miChart")->trigger();
  ASSERT_NE(form.ChartWindow(), nullptr);
  QMainWindow &chart = form.ChartWindow()->Window();
  EXPECT_TRUE(chart.isVisible());
  EXPECT_EQ(Child<QLabel>(chart, "LblStatus")->text(), "No reading shown");

  // Missing, or there but unusable: the window says which and carries on.
  std::filesystem::create_directories(dir / "broken");
  test::WriteAll(dir / "broken/orvanekvx-chart.so", "not a module");
  const struct {
    QStringList folders;
    const char *named;
  } cases[] = {{{QString::fromStdString(dir / "nowhere")}, "nowhere/orvanekvx-chart"},
               {{QString::fromStdString(dir / "broken"), ORVANE_CHART_MODULE_BUILT}, "broken/orvanekvx-chart"}};
  for (const auto &c : cases) {
    deps.ChartFactory = ChartModuleFactory(c.folders);
    TFormMain without(deps);
    without.show();
    test::BoxSeen seen;
    test::AcceptNextBox(seen);
    Child<QAction>(without, "miChart")->trigger();
    EXPECT_TRUE(seen.text.startsWith("Cannot load the chart: ")) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains(c.named)) << seen.text.toStdString();
    EXPECT_EQ(without.ChartWindow(), nullptr);
    EXPECT_TRUE(without.isVisible()) << "the window carries on";
  }
}

} // namespace
} // namespace orvane
