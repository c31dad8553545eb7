// MB/s of original bytes for ExpandLZH and CompressLZH through TArkive::RunCodec, per corpus kind.
#include "bench/codec_runs.h"

namespace presetup {
namespace {

void BM_ExpandLZH(benchmark::State& state) { bench::ExpandCorpusRuns(state, kMethodLZH); }
void BM_CompressLZH(benchmark::State& state) { bench::CompressCorpusRuns(state, kMethodLZH); }

BENCHMARK(BM_ExpandLZH)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLZH)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace presetup
