// MB/s of original bytes for CompressLH5 and CompressLH5Best (--best) through TArkive::RunCodec,
// per corpus kind, with the compressed size as a percentage of the original.
#include "bench/codec_runs.h"

namespace presetup {
namespace {

void BM_CompressLH5(benchmark::State& state) { bench::CompressCorpusRuns(state, kMethodLH5); }

BENCHMARK(BM_CompressLH5)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CompressLH5Best(benchmark::State& state) { bench::CompressCorpusRuns(state, kMethodLH5, true); }

BENCHMARK(BM_CompressLH5Best)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace presetup
