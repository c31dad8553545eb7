// MB/s of original bytes for ExpandRLE and CompressRLE through TArkive::RunCodec, per corpus
// kind, plus a run-heavy input where the run tokens dominate.
#include <vector>

#include "bench/codec_runs.h"
#include "tests/shared/corpus.h"

namespace presetup {
namespace {

constexpr size_t kSize = bench::kInputSize;
constexpr int kRuns = 4;  // the index after the corpus kinds

std::vector<uint8_t> Input(int64_t index) {
    if (index < kRuns) return corpus::Make(corpus::AllKinds[index], kSize);
    // Runs of 1..300 equal bytes, the marker value among them.
    std::vector<uint8_t> v;
    uint32_t x = 1;
    while (v.size() < kSize) {
        x = x * 1664525u + 1013904223u;
        v.insert(v.end(), 1 + (x >> 8) % 300, static_cast<uint8_t>(x >> 24));
    }
    v.resize(kSize);
    return v;
}

const char* Label(int64_t index) { return index < kRuns ? corpus::Name(corpus::AllKinds[index]) : "runs"; }

void BM_ExpandRLE(benchmark::State& state) {
    const auto original = Input(state.range(0));
    bench::ExpandRuns(state, kMethodRLE, bench::Compress(kMethodRLE, original), original.size(), Label(state.range(0)));
}

void BM_CompressRLE(benchmark::State& state) {
    bench::CompressRuns(state, kMethodRLE, Input(state.range(0)), Label(state.range(0)));
}

BENCHMARK(BM_ExpandRLE)->DenseRange(0, kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRLE)->DenseRange(0, kRuns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace presetup
