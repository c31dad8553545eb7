// MB/s of original bytes for CompressLH5 through TArkive::RunCodec, per corpus kind, with the
// compressed size as a percentage of the original.
#include "bench/codec_runs.h"
#include "tests/shared/corpus.h"

namespace presetup {
namespace {

constexpr int kLH5 = 4;

corpus::Kind KindOf(const benchmark::State& state) { return corpus::AllKinds[state.range(0)]; }

void BM_CompressLH5(benchmark::State& state) {
    bench::CompressRuns(state, kLH5, corpus::Make(KindOf(state), bench::kInputSize), corpus::Name(KindOf(state)));
}

BENCHMARK(BM_CompressLH5)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
