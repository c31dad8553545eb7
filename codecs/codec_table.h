// The codec dispatch table: method number and direction to a codec entry point.
//
// Two builds of the table exist: the full one (both directions) and the expanding-only one
// that the bootstrapper links, so that no compressor is pulled into its image. A missing
// entry means that nothing is run for that method and direction.
#pragma once

#include <cstdint>

namespace presetup {

class TCodecRun;

using ExpandRoutine = void (*)(TCodecRun& run, int32_t expectedSize);
using CompressRoutine = void (*)(TCodecRun& run);

struct TCodecEntry {
    ExpandRoutine expand = nullptr;
    CompressRoutine compress = nullptr;
    CompressRoutine compressBest = nullptr;  // smaller output at more time, where a method has it
};

// The entry of a method number; all-null for numbers without a built-in codec.
const TCodecEntry& CodecFor(int method);

}  // namespace presetup
