// The plain LZH codec: every step written as the format defines it, bit by bit and node by
// node, with none of the speed-ups of codecs/lzh_expand.cpp and codecs/lzh_compress.cpp, so
// that the tuned codecs can be compared with it on any input (tests, differential fuzzing).
// Slow and obvious on purpose: change it only where the format says otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace presetup {
class TCodecRun;
}

namespace presetup::reference {

// Decodes as ExpandLZH does. Returns false when the stream read a ring position that no byte
// had been written to yet and that the format leaves open (4036..4095 before their first
// write): the output is then not comparable.
bool ReferenceExpandLZH(TCodecRun& run, int32_t ExpectedSize);

// Compresses the whole of source as CompressLZH does: the same match finder (4096 binary
// search trees of 60-byte strings, the longest match on the search path, the most recent of
// equally long ones, a string equal in all 60 bytes replacing the old one), the same adaptive
// code, so the same stream bit for bit. Ring positions that were never written read as 0.
std::vector<uint8_t> ReferenceCompressLZH(const std::vector<uint8_t>& source);

}  // namespace presetup::reference
