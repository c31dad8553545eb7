// MB/s of original bytes for ExpandLH5 through TArkive::RunCodec, per corpus kind, on streams
// made by CompressLH5. Streams in memory, output to a null stream: the decoder and its byte
// I/O are what is measured.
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

std::vector<uint8_t> Compress(const std::vector<uint8_t>& original) {
    TArkive arkive;
    arkive.CompressMargin = -static_cast<int32_t>(original.size());
    TMemoryStream in(original), out;
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(original.size()), 0, kLH5, sum, pmCompress, false);
    return out.Bytes();
}

void BM_ExpandLH5(benchmark::State& state) {
    const auto original = corpus::Make(KindOf(state), kSize);
    TMemoryStream in(Compress(original));
    const auto streamSize = static_cast<int32_t>(in.Size());
    TArkive arkive;
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        arkive.RunCodec(out, in, streamSize, static_cast<int32_t>(kSize), kLH5, sum, pmExpand, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    state.SetLabel(corpus::Name(KindOf(state)));
    state.counters["ratio%"] = 100.0 * streamSize / kSize;
}

BENCHMARK(BM_ExpandLH5)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace presetup
