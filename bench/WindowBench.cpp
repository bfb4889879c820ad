// Readings of growing size shown in the real main window on the offscreen
// platform, until the window is idle again (laid out and painted). The cost
// per byte should not grow with the reading.
#include "ui/MainForm.h"

#include "Replay.h"

#include "VirtualMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace orvane;
using bench::KnownReply;
using bench::ReplayPort;

void BM_ShowReadingInWindow(benchmark::State &state) {
  QTemporaryDir work;
  TMainFormDeps deps;
  deps.Paths = {(work.path() + "/xdg").toStdString(), work.path().toStdString()};
  TFormMain form(deps);
  form.show();
  QApplication::processEvents();

  const std::string reply = KnownReply(static_cast<std::size_t>(state.range(0)));
  ReplayPort port;
  TOrvaneData record(mkQuantum);
  TMeterProtocol protocol(record, form.MeterView(), port);
  protocol.TakeBytes("\b"); // acknowledged: no identify before each request
  for (auto _ : state) {
    protocol.SendRequest(rkSample);
    bench::FeedInBlocks(protocol, reply, TComPort::MaxBlock);
    QApplication::processEvents(); // layout and paint, as the user waits for them
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

BENCHMARK(BM_ShowReadingInWindow)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Closing the window, with the port closed (0) and open to a meter that has
// named itself (1): closing should cost no more than closing the port.
void BM_CloseWindow(benchmark::State &state) {
  QTemporaryDir work;
  TVirtualMeter meter(mkQuantum);
  TMainFormDeps deps;
  deps.Paths = {(work.path() + "/xdg").toStdString(), work.path().toStdString()};
  const std::string device = meter.DevicePath().toStdString();
  deps.PortMapSource = [device] { return TPortMap({{1, device}}, {}); };
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TFormMain>(deps);
    form->show();
    if (state.range(0) == 1) {
      form->findChild<QPushButton *>("BtnOpen")->click();
      QElapsedTimer waited;
      waited.start();
      while (form->windowTitle() != "Orvane Quantum Flux Meter" && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QApplication::processEvents();
    state.ResumeTiming();
    form->close();
    form.reset();
  }
}

BENCHMARK(BM_CloseWindow)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
