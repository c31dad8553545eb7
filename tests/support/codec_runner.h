// One codec run over byte vectors through TArkive::RunCodec, as the engine makes it.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/arkive_types.h"  // the method numbers
#include "tests/shared/checksum.h"

namespace presetup::test {

struct CodecOutput {
    std::vector<uint8_t> bytes;
    int32_t checksum = 0;
};

// The entry checksum of bytes as a codec run reports it.
inline int32_t Checksum(const std::vector<uint8_t>& bytes) { return static_cast<int32_t>(ByteSum(bytes)); }

// Expands stream with method; expectedSize is the entry's original size.
CodecOutput ExpandWith(int method, const std::vector<uint8_t>& stream, int32_t expectedSize);

// Compresses input with method (no output limit in practice: the margin is the negated
// input size plus a generous allowance); best: the method's encoder that chooses by cost.
CodecOutput CompressWith(int method, const std::vector<uint8_t>& input, bool best = false);

}  // namespace presetup::test
