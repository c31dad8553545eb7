// MB/s of original bytes for ExpandLH5 through TArkive::RunCodec, per corpus kind, on streams
// made by CompressLH5.
#include "bench/codec_runs.h"

namespace presetup {
namespace {

void BM_ExpandLH5(benchmark::State& state) { bench::ExpandCorpusRuns(state, kMethodLH5); }

BENCHMARK(BM_ExpandLH5)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace presetup
