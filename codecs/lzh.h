// Method 2 ("LZH"): a 4 KB sliding dictionary whose literals and match lengths share one
// adaptive Huffman code, and whose match positions use a fixed prefix code (codecs/lzh_tree.h).
// The stream carries no length and no end marker; the caller records the original size.
//
// Needs: the codec byte I/O of one run (codecs/codec_io.h).
// Guarantees: every piece of working storage belongs to the call and is released on every way
// out; failures leave as the exceptions of the run's byte I/O, or std::bad_alloc.
#pragma once

#include <cstdint>

namespace presetup {

class TCodecRun;

// Decodes until at least ExpectedSize bytes have been written (exactly ExpectedSize for every
// stream CompressLZH makes; a damaged stream ending inside a match may add up to 59). Never
// fails on content: any bit sequence decodes to something, input past the end reads as zero
// bits, and the entry checksum is what catches damage. ExpectedSize <= 0 does nothing at all.
void ExpandLZH(TCodecRun& run, int32_t ExpectedSize);

// Encodes the run's whole input (up to the first byte that comes back with InputExhausted).
// An empty input gives an empty stream. EUnableToCompress leaves it when the output limit of
// the run is reached.
void CompressLZH(TCodecRun& run);

}  // namespace presetup
