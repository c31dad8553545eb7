// Compiled twice: as is for the full table, and with PRESETUP_EXPAND_ONLY for the bootstrapper.
#include "codecs/codec_table.h"

#include "codecs/lh5.h"
#include "codecs/lzh.h"
#include "codecs/rle.h"

#ifdef PRESETUP_EXPAND_ONLY
#define PRESETUP_COMPRESSOR(fn) nullptr
#else
#define PRESETUP_COMPRESSOR(fn) fn
#endif

namespace presetup {

namespace {

const TCodecEntry kCodecs[] = {
    /* 0 NON */ {},
    /* 1 RLE */ {ExpandRLE, PRESETUP_COMPRESSOR(CompressRLE)},
    /* 2 LZH */ {ExpandLZH, PRESETUP_COMPRESSOR(CompressLZH)},
    /* 3 CUS */ {},
    /* 4 LH5 */ {ExpandLH5, PRESETUP_COMPRESSOR(CompressLH5), PRESETUP_COMPRESSOR(CompressLH5Best)},
};

const TCodecEntry kNone{};

}  // namespace

const TCodecEntry& CodecFor(int method) {
    if (method < 0 || method >= static_cast<int>(sizeof kCodecs / sizeof kCodecs[0])) return kNone;
    return kCodecs[method];
}

}  // namespace presetup
