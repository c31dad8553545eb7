// A plain LZH decoder for differential fuzzing: every step written as the format defines it,
// bit by bit, with none of the speed-ups of codecs/lzh_expand.cpp, so that the two can be
// compared on any input, damaged or not.
#pragma once

#include <cstdint>

namespace presetup {
class CodecRun;
}

namespace presetup::fuzz {

// Decodes as ExpandLZH does. Returns false when the stream read a ring position that no byte
// had been written to yet and that the format leaves open (4036..4095 before their first
// write): the output is then not comparable.
bool ReferenceExpandLZH(CodecRun& run, int32_t ExpectedSize);

} // namespace presetup::fuzz
