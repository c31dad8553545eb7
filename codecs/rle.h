// The run-length codec, method 1 "RLE": one marker byte 0x94 (RLEMarker).
//
// Stream: every byte stands for itself except the marker, which starts a two-byte token:
// 0x94 0x00 is one literal 0x94; 0x94 n (n >= 1) repeats the byte before the token so that
// the run holds n bytes in all. A run of c equal bytes X (3 <= c <= 255) is therefore
// X 0x94 c, a pair of equal bytes stays a pair, and runs of the marker itself are never
// formed. No header, no length, no end marker: both directions run until the input ends.
//
// Needs: the run's byte I/O (codecs/codec_io.h) and its RLE state `run.rle`, which the run's
// set-up resets. Guarantees: reads only through GetInputByte, writes only through
// PutOutputByte; every exception of those passes unchanged (EUnableToCompress when a
// compressed stream outgrows its limit). Damaged input is not detected here: the entry's
// checksum reports it.
#pragma once

#include <cstdint>

namespace presetup {

class TCodecRun;

// Decodes until the input is exhausted. expectedSize is not used: the stream ends with its input.
void ExpandRLE(TCodecRun& run, int32_t expectedSize);

// Encodes every byte the input delivers.
void CompressRLE(TCodecRun& run);

// The end of a run or a marker token: Count 0 or above 2 writes 0x94 and Count's low byte;
// Count 1 or 2 writes Value Count - 1 times.
void PutRun(TCodecRun& run, int16_t Count, uint8_t Value);

}  // namespace presetup
