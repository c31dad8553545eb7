// MB/s of original bytes for CompressLH5 through TArkive::RunCodec, per corpus kind, with the
// compressed size as a percentage of the original. Source in memory, output to a null stream,
// so the encoder and its byte I/O are what is measured.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/arkive.h"
#include "bench/corpus.h"
#include "platform/stream.h"

namespace presetup {
namespace {

constexpr int kLH5 = 4;
constexpr size_t kSize = 1 << 20;

corpus::Kind KindOf(const benchmark::State& state) { return corpus::AllKinds[state.range(0)]; }

void BM_CompressLH5(benchmark::State& state) {
    TMemoryStream in(corpus::Make(KindOf(state), kSize));
    TArkive arkive;
    arkive.CompressMargin = -static_cast<int32_t>(kSize);  // random bytes grow a little
    int32_t written = 0;
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        written = arkive.RunCodec(out, in, static_cast<int32_t>(kSize), 0, kLH5, sum, pmCompress, false);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    state.SetLabel(corpus::Name(KindOf(state)));
    state.counters["ratio%"] = 100.0 * written / kSize;
}

BENCHMARK(BM_CompressLH5)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
