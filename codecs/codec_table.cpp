// Compiled twice: as is for the full table, and with PRESETUP_EXPAND_ONLY for the bootstrapper.
#include "codecs/codec_table.h"

#include <cstdio>
#include <iterator>

#include "codecs/lh5.h"
#include "codecs/lzh.h"
#include "codecs/rle.h"

#ifdef PRESETUP_EXPAND_ONLY
// The argument is dropped, so the table never refers to a compressor by name and the linker needs
// no definition of one.
#define PRESETUP_COMPRESSOR(fn) nullptr
#else
#define PRESETUP_COMPRESSOR(fn) fn
#endif

namespace presetup {

namespace {

// Fields left out keep the defaults of TCodecEntry, so a null routine marks a direction the method
// lacks.
constexpr TCodecEntry kCodecs[] = {
    {.Number = kMethodNON, .Id = "NON"},
    {.Number = kMethodRLE,
     .Id = "RLE",
     .Expand = ExpandRLE,
     .Compress = PRESETUP_COMPRESSOR(CompressRLE),
     .Overshoot = -1,
     .LookAhead = 1},
    {.Number = kMethodLZH,
     .Id = "LZH",
     .Expand = ExpandLZH,
     .Compress = PRESETUP_COMPRESSOR(CompressLZH),
     .Overshoot = 59,
     .LookAhead = 1},
    {.Number = kMethodCUS, .Id = "CUS"},
    {.Number = kMethodLH5,
     .Id = "LH5",
     .Expand = ExpandLH5,
     .Compress = PRESETUP_COMPRESSOR(CompressLH5),
     .CompressBest = PRESETUP_COMPRESSOR(CompressLH5Best),
     .Overshoot = 255,
     .LookAhead = 2,
     .RejectsDamage = true},
};
constexpr int kMethodCount = static_cast<int>(std::size(kCodecs));

// Lets CodecFor index by number without a search; an entry inserted out of place stops the build.
constexpr bool NumbersInOrder() {
    for (int i = 0; i < kMethodCount; ++i) {
        if (kCodecs[i].Number != i) return false;
    }
    return true;
}
static_assert(NumbersInOrder(), "a descriptor sits at its own number");

// Static, so the reference CodecFor returns for an unknown number stays valid.
const TCodecEntry kNone{};

}  // namespace

std::span<const TCodecEntry> Methods() { return kCodecs; }

const TCodecEntry& CodecFor(int method) {
    if (method < 0 || method >= kMethodCount) return kNone;
    return kCodecs[method];
}

const TCodecEntry* MethodById(const std::string& id) {
    // Compares whole strings, case included: "lh5" finds nothing.
    for (const TCodecEntry& m : kCodecs) {
        if (id == m.Id) return &m;
    }
    return nullptr;
}

std::string MethodText(int method) {
    if (method >= 0 && method < kMethodCount) return kCodecs[method].Id;
    // The longest text, "#-2147483648", takes 13 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "#%d", method);
    return text;
}

}  // namespace presetup
