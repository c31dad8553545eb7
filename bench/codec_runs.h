// What the codec benchmarks share: codec runs through TArkive::RunCodec over in-memory sources
// into a null stream, so the codec and its byte I/O are what is measured, reported as MB/s of
// original bytes with the compressed size as a percentage of the original.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "archive/arkive_types.h"  // the method numbers

namespace presetup::bench {

constexpr size_t kInputSize = 1 << 20;

// The codec's stream of original, with no output limit.
std::vector<uint8_t> Compress(int method, const std::vector<uint8_t>& original);

// One expansion of stream (made from originalSize bytes) per iteration.
void ExpandRuns(benchmark::State& state, int method, const std::vector<uint8_t>& stream, size_t originalSize,
                const char* label);
// One compression of original per iteration; best: the method's encoder that chooses by cost.
void CompressRuns(benchmark::State& state, int method, const std::vector<uint8_t>& original, const char* label,
                  bool best = false);

// The same on kInputSize bytes of the corpus kind the benchmark's argument picks (0..3).
void ExpandCorpusRuns(benchmark::State& state, int method);
void CompressCorpusRuns(benchmark::State& state, int method, bool best = false);

}  // namespace presetup::bench
