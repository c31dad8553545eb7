// The LH5 codec, method 4 "LH5": the -lh5- method of LHA archives. An LZ77 coder over an
// 8,192-byte window whose tokens are coded with static canonical Huffman codes, rebuilt and
// sent at the head of every block.
//
// Stream: no header, no end marker; a sequence of blocks, bits most significant first, the
// last byte padded with zero bits. Block: a 16-bit token count (0 stands for 65,536), the
// pre-code lengths, the symbol-code lengths (sent in the pre-code), the distance-code lengths,
// then the tokens. A token is a symbol: 0..255 a literal byte, 256..509 a match of length
// symbol - 253, followed by a distance slot j and j - 1 extra bits (distance - 1 is j for
// j < 2, else 2^(j-1) + extra). The decoder's window starts full of spaces.
//
// Needs: the run's byte I/O (codecs/codec_io.h). Guarantees: reads only through
// GetInputByte, writes only through PutOutputByte; working storage belongs to the call and is
// released on every way out; every exception of the byte I/O passes unchanged.
#pragma once

#include <cstdint>

namespace presetup {

class TCodecRun;

constexpr int Lh5DictSize = 8192;  // window; distances 1..8192
constexpr int Lh5MaxMatch = 256;
constexpr int Lh5MinMatch = 3;
constexpr int Lh5NumSymbols = 510;  // 256 literals, 254 match lengths
constexpr int Lh5LengthSymbolBase = 256 - Lh5MinMatch;  // a match's symbol: its length + this
constexpr int Lh5NumDistSlots = 14;
constexpr int Lh5NumPreCodes = 19;
constexpr int Lh5MaxCodeLength = 16;

// Decodes blocks until at least ExpectedSize bytes have been written (the last match is
// written whole, even past ExpectedSize). ExpectedSize 0 reads nothing. After the input ends
// the decoder goes on with zero bits. Raises ELZHBadDecodeTable ("Bad decode table in
// archive!") for code lengths that do not form a complete prefix code, and for damage that
// the layout cannot bound: an escaped length above 16, a symbol length list passing 510
// entries, a single-code symbol outside its alphabet. Bytes written before stay written.
void ExpandLH5(TCodecRun& run, int32_t ExpectedSize);

// Encodes every byte the input delivers.
void CompressLH5(TCodecRun& run);

// Encodes every byte the input delivers, choosing matches, literals and block ends by their
// cost in the blocks' own codes: smaller streams for the same decoders, several times slower.
// Memory: its working storage is bounded by the 256 KB segments it parses, 10-20 MB in use and
// under 32 MB at most. The same input always gives the same stream.
void CompressLH5Best(TCodecRun& run);

}  // namespace presetup
