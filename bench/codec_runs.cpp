#include "bench/codec_runs.h"

#include "archive/arkive.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"

namespace presetup::bench {

namespace {

void Report(benchmark::State& state, size_t originalSize, size_t streamSize, const char* label) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(originalSize));
    state.SetLabel(label);
    // A 262,144-byte stream made from 1,048,576 original bytes shows as 25.
    state.counters["ratio%"] = 100.0 * static_cast<double>(streamSize) / static_cast<double>(originalSize);
}

}  // namespace

std::vector<uint8_t> Compress(int method, const std::vector<uint8_t>& original) {
    TArkive arkive;
    // Data that do not compress may come out longer than they went in; without a negative margin
    // such a run could end in EUnableToCompress.
    arkive.CompressMargin = -static_cast<int32_t>(original.size());  // room for growth
    TMemoryStream in(original), out;
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(original.size()), 0, method, sum, pmCompress, false);
    return out.Bytes();
}

void ExpandRuns(benchmark::State& state, int method, const std::vector<uint8_t>& stream, size_t originalSize,
                const char* label) {
    TMemoryStream in(stream);
    TArkive arkive;
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        arkive.RunCodec(out, in, static_cast<int32_t>(stream.size()), static_cast<int32_t>(originalSize), method, sum,
                        pmExpand, false);
        // The expanded bytes are thrown away, so the checksum is marked as used to keep the
        // compiler from dropping it.
        benchmark::DoNotOptimize(sum);
    }
    Report(state, originalSize, stream.size(), label);
}

void CompressRuns(benchmark::State& state, int method, const std::vector<uint8_t>& original, const char* label,
                  bool best) {
    TMemoryStream in(original);
    TArkive arkive;
    arkive.CompressBest = best;
    arkive.CompressMargin = -static_cast<int32_t>(original.size());
    int32_t written = 0;
    for (auto _ : state) {
        in.SetPosition(0);
        TNullStream out;
        int32_t sum = 0;
        written = arkive.RunCodec(out, in, static_cast<int32_t>(original.size()), 0, method, sum, pmCompress, false);
        benchmark::DoNotOptimize(written);
    }
    Report(state, original.size(), static_cast<size_t>(written), label);
}

void ExpandCorpusRuns(benchmark::State& state, int method) {
    // The argument indexes the table unchecked, so a benchmark must register only valid indexes.
    const corpus::Kind kind = corpus::AllKinds[state.range(0)];
    const auto original = corpus::Make(kind, kInputSize);
    ExpandRuns(state, method, Compress(method, original), original.size(), corpus::Name(kind));
}

void CompressCorpusRuns(benchmark::State& state, int method, bool best) {
    const corpus::Kind kind = corpus::AllKinds[state.range(0)];
    CompressRuns(state, method, corpus::Make(kind, kInputSize), corpus::Name(kind), best);
}

}  // namespace presetup::bench
