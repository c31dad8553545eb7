// MB/s of original bytes for ExpandLZH and CompressLZH through TArkive::RunCodec, per corpus kind.
#include "bench/codec_runs.h"
#include "tests/shared/corpus.h"

namespace presetup {
namespace {

constexpr int kLZH = 2;

corpus::Kind KindOf(const benchmark::State& state) { return corpus::AllKinds[state.range(0)]; }

void BM_ExpandLZH(benchmark::State& state) {
    const auto original = corpus::Make(KindOf(state), bench::kInputSize);
    bench::ExpandRuns(state, kLZH, bench::Compress(kLZH, original), original.size(), corpus::Name(KindOf(state)));
}

void BM_CompressLZH(benchmark::State& state) {
    bench::CompressRuns(state, kLZH, corpus::Make(KindOf(state), bench::kInputSize), corpus::Name(KindOf(state)));
}

BENCHMARK(BM_ExpandLZH)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
