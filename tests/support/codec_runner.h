// One codec run over byte vectors through TArkive::RunCodec, as the engine makes it.
#pragma once

#include <cstdint>
#include <vector>

namespace presetup::test {

struct CodecOutput {
    std::vector<uint8_t> bytes;
    int32_t checksum = 0;
};

// Expands stream with method; expectedSize is the entry's original size.
CodecOutput ExpandWith(int method, const std::vector<uint8_t>& stream, int32_t expectedSize);

// Compresses input with method (no output limit in practice: the margin is the negated
// input size plus a generous allowance).
CodecOutput CompressWith(int method, const std::vector<uint8_t>& input);

} // namespace presetup::test
