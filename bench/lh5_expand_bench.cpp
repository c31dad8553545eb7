// MB/s of original bytes for ExpandLH5 through TArkive::RunCodec, per corpus kind, on streams
// made by CompressLH5.
#include "bench/codec_runs.h"
#include "tests/shared/corpus.h"

namespace presetup {
namespace {

constexpr int kLH5 = 4;

corpus::Kind KindOf(const benchmark::State& state) { return corpus::AllKinds[state.range(0)]; }

void BM_ExpandLH5(benchmark::State& state) {
    const auto original = corpus::Make(KindOf(state), bench::kInputSize);
    bench::ExpandRuns(state, kLH5, bench::Compress(kLH5, original), original.size(), corpus::Name(KindOf(state)));
}

BENCHMARK(BM_ExpandLH5)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
