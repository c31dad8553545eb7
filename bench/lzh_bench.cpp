// MB/s of original bytes for ExpandLZH and CompressLZH through TArkive::RunCodec, per corpus
// kind. Streams in memory, output to a null stream, so the codec and its byte I/O are what
// is measured.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/arkive.h"
#include "bench/corpus.h"
#include "platform/stream.h"

namespace presetup {
namespace {

constexpr int kLZH = 2;
constexpr size_t kSize = 1 << 20;

corpus::Kind KindOf(const benchmark::State& state) { return corpus::AllKinds[state.range(0)]; }

std::vector<uint8_t> Compress(const std::vector<uint8_t>& original) {
    TArkive arkive;
    arkive.CompressMargin = -static_cast<int32_t>(original.size());
    TMemoryStream in(original), out;
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(original.size()), 0, kLZH, sum, pmCompress, false);
    return out.Bytes();
}

void BM_ExpandLZH(benchmark::State& state) {
    const auto original = corpus::Make(KindOf(state), kSize);
    TMemoryStream in(Compress(original));
    const auto streamSize = static_cast<int32_t>(in.Size());
    TArkive arkive;
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        arkive.RunCodec(out, in, streamSize, static_cast<int32_t>(kSize), kLZH, sum, pmExpand, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    state.SetLabel(corpus::Name(KindOf(state)));
    state.counters["ratio%"] = 100.0 * streamSize / kSize;
}

void BM_CompressLZH(benchmark::State& state) {
    TMemoryStream in(corpus::Make(KindOf(state), kSize));
    TArkive arkive;
    arkive.CompressMargin = -static_cast<int32_t>(kSize);
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        benchmark::DoNotOptimize(
            arkive.RunCodec(out, in, static_cast<int32_t>(kSize), 0, kLZH, sum, pmCompress, false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    state.SetLabel(corpus::Name(KindOf(state)));
}

BENCHMARK(BM_ExpandLZH)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
