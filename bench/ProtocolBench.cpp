// Throughput of the receive path: replies of growing size fed through the
// protocol. The per-byte cost should not grow with the reply.
#include "Replay.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace orvane;
using bench::KnownReply;
using bench::ReplayPort;

struct NullView : IMeterView {
  void ClearDisplay() override {}
  void ShowReading(TReading) override {}
  void KeepReading(TReading) override {}
  void SetExportEnabled(bool) override {}
  void SetCaption(const std::string &) override {}
};

std::string UnknownReply(std::size_t size) {
  std::string reply;
  for (std::size_t i = 0; reply.size() + 1 < size; ++i)
    reply += static_cast<char>('a' + i % 26);
  return reply + '\x1a';
}

void Feed(benchmark::State &state, TMeterKind kind, const std::string &reply) {
  TOrvaneData data(kind);
  NullView view;
  ReplayPort port;
  TMeterProtocol protocol(data, view, port);
  protocol.TakeBytes("\b"); // acknowledged: no identify before each request
  for (auto _ : state) {
    protocol.SendRequest(rkSample);
    bench::FeedInBlocks(protocol, reply, 4096);
    benchmark::DoNotOptimize(data.GetBufferText().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void BM_KnownMeterReply(benchmark::State &state) {
  Feed(state, mkQuantum, KnownReply(static_cast<std::size_t>(state.range(0))));
}

void BM_UnknownMeterReply(benchmark::State &state) {
  Feed(state, mkUnknown, UnknownReply(static_cast<std::size_t>(state.range(0))));
}

BENCHMARK(BM_KnownMeterReply)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_UnknownMeterReply)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

} // namespace
