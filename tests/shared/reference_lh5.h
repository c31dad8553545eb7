// The plain LH5 decoder, for tests and differential fuzzing: the bit reader, the length lists
// and the canonical codes written as the format defines them, codes decoded by comparing the
// next bits with each length's code range instead of through lookup tables and trees.
#pragma once

#include <cstdint>

namespace presetup {
class CodecRun;
}

namespace presetup::reference {

// Decodes as ExpandLH5 does; raises ELZHBadDecodeTable where it does.
void ReferenceExpandLH5(CodecRun& run, int32_t ExpectedSize);

} // namespace presetup::reference
