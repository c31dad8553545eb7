// MB/s of original bytes for ExpandRLE and CompressRLE through TArkive::RunCodec, per corpus
// kind, plus a run-heavy input where the run tokens dominate.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/arkive.h"
#include "bench/corpus.h"
#include "platform/stream.h"

namespace presetup {
namespace {

constexpr int kRLE = 1;
constexpr size_t kSize = 1 << 20;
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

std::vector<uint8_t> Compress(const std::vector<uint8_t>& original) {
    TArkive arkive;
    arkive.CompressMargin = -static_cast<int32_t>(original.size());  // room for growth
    TMemoryStream in(original), out;
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(original.size()), 0, kRLE, sum, pmCompress, false);
    return out.Bytes();
}

void BM_ExpandRLE(benchmark::State& state) {
    TMemoryStream in(Compress(Input(state.range(0))));
    const auto streamSize = static_cast<int32_t>(in.Size());
    TArkive arkive;
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        arkive.RunCodec(out, in, streamSize, static_cast<int32_t>(kSize), kRLE, sum, pmExpand, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    state.SetLabel(Label(state.range(0)));
    state.counters["ratio%"] = 100.0 * streamSize / kSize;
}

void BM_CompressRLE(benchmark::State& state) {
    TMemoryStream in(Input(state.range(0)));
    TArkive arkive;
    arkive.CompressMargin = -static_cast<int32_t>(kSize);
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        benchmark::DoNotOptimize(
            arkive.RunCodec(out, in, static_cast<int32_t>(kSize), 0, kRLE, sum, pmCompress, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    state.SetLabel(Label(state.range(0)));
}

BENCHMARK(BM_ExpandRLE)->DenseRange(0, kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRLE)->DenseRange(0, kRuns)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
