// The methods: one descriptor per method number, read by everything that knows a method (the
// entry expansion, the codec driver, the writer, the tools' option checks, usage texts and
// listings, the fuzz targets).
//
// Two builds of the table exist: the full one (both directions) and the expanding-only one
// that the bootstrapper links, so that no compressor is pulled into its image; the two differ
// in their compress routines only. Numbers 0 ("NON", stored) and 3 ("CUS", a caller's handler)
// are the format's own and have no routine: the entry expansion copies or hands them on.
// Every other number either has an expand routine here or is unknown to the engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace presetup {

class TCodecRun;

// Method numbers as stored in an entry header.
enum TMethodNumber : uint8_t { kMethodNON = 0, kMethodRLE = 1, kMethodLZH = 2, kMethodCUS = 3, kMethodLH5 = 4 };

using ExpandRoutine = void (*)(TCodecRun& run, int32_t expectedSize);
using CompressRoutine = void (*)(TCodecRun& run);

struct TCodecEntry {
    int Number = -1;
    const char* Id = "";  // the three characters an archive header carries
    ExpandRoutine Expand = nullptr;
    CompressRoutine Compress = nullptr;
    CompressRoutine CompressBest = nullptr;  // smaller output at more time, where a method has it
    // Most bytes the decoder writes past the expected size (it finishes the match it is in);
    // -1 when the stream's end, not the expected size, ends the output.
    int32_t Overshoot = 0;
    // Bytes past the end of a whole stream that the decoder's reader asks for; a stream whose
    // decoding asks for more was cut.
    int32_t LookAhead = 0;
    // The decoder may raise ELZHBadDecodeTable for a damaged stream; the others decode any bytes.
    bool RejectsDamage = false;
};

// Every descriptor, indexed by method number: the numbers from 0 to one below the table's size.
std::span<const TCodecEntry> Methods();

// The descriptor of a method number; all-null, Number -1, for numbers the table does not hold.
const TCodecEntry& CodecFor(int method);

// The method whose id is exactly id; nullptr when none is.
const TCodecEntry* MethodById(const std::string& id);

// A method number as the tools and reports show it: its id, "#n" for a number the table does
// not hold.
std::string MethodText(int method);

}  // namespace presetup
