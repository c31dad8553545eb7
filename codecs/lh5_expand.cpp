#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/codec_io.h"
#include "codecs/lh5.h"
#include "codecs/lh5_bits.h"
#include "codecs/lh5_tables.h"

#include <emmintrin.h>  // SSE2, part of every x86-64 target

namespace presetup {

namespace {

struct TBlockStart {
    TLh5BitReader bits;
    uint32_t tokens;
};

// Out of line and on copies, so that the token loop's reader and counter stay in registers.
[[gnu::noinline]] TBlockStart StartBlock(TLh5BitReader bits, TCodecRun& run, TLh5DecodeStorage& st) {
    const uint32_t tokens = ReadBlockHeader(bits, run, st);
    return {bits, tokens == 0 ? 0x10000u : tokens};  // a head of 0 tokens serves 65,536
}

// A symbol from a table entry that is not a short code's: a long code walks the tree with the
// bits after the lookup's (at most 16 in all) and takes its length from the length list.
[[gnu::always_inline]] inline uint32_t Resolve(const TLh5BitReader& bits, uint32_t entry, int tableBits,
                                               uint32_t alphabet, const uint8_t* lengths, const TLh5DecodeStorage& st,
                                               int& length) {
    uint32_t j = Lh5EntryValue(entry);
    length = Lh5EntryLength(entry);
    if (j >= alphabet) [[unlikely]] {
        int ahead = tableBits;
        do {
            j = bits.BitAt(ahead++) ? st.RightChild[j] : st.LeftChild[j];
        } while (j >= alphabet);
        length = lengths[j];
    }
    return j;
}

// The rest of the next symbol, once its 12-bit lookup gave `entry`: a short code's length is
// in the entry, a long one walks the tree.
template <class Hook>
[[gnu::always_inline]] inline uint32_t DecodeSymbol(TLh5BitReader& bits, TCodecRun& run, const TLh5DecodeStorage& st,
                                                    uint32_t entry, Hook& hook) {
    int length;
    const uint32_t j = Resolve(bits, entry, Lh5SymbolTableBits, Lh5NumSymbols, st.SymbolLen, st, length);
    bits.Skip(length, run, hook);
    return j;
}

// Distance - 1 of a match.
template <class Hook>
[[gnu::always_inline]] inline uint32_t DecodeDistance(TLh5BitReader& bits, TCodecRun& run, const TLh5DecodeStorage& st,
                                                      Hook& hook) {
    int length;
    const uint32_t j = Resolve(bits, st.SmallTable[bits.Peek(Lh5SmallTableBits)], Lh5SmallTableBits, Lh5NumDistSlots,
                               st.SmallLen, st, length);
    bits.Skip(length, run, hook);
    if (j < 2) return j;
    return (1u << (j - 1)) + bits.Read(static_cast<int>(j) - 1, run, hook);
}

// Copies a match forwards, byte by byte in effect: a match may overlap the bytes it produces.
// Distances of 16 and more move 16 bytes at a time, 8 to 15 move 8, writing up to 15 bytes of
// slack past the end. The steps are written as vector moves: left to the compiler, the 8-byte
// loop is vectorised behind overlap tests that cost more than most matches' copy.
[[gnu::always_inline]] inline void CopyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 16) {
        do {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
            dst += 16;
            src += 16;
        } while (dst < end);
        return;
    }
    if (distance >= 8) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
        return;
    }
    do {
        *dst++ = *src++;
    } while (dst != end);
}

// The window is linear (history, then a stretch of new output): tokens write into it, and
// the bytes pass to the run in stretches. The hand-over points keep every effect outside the
// run where byte-at-a-time output would have it: pending bytes go out before any input refill
// (progress events see the same output), before every block head (a bad table leaves the same
// output behind) and at the end.
void DecodeTokens(TCodecRun& run, TLh5DecodeStorage& st, int32_t expectedSize) {
    uint8_t* const text = st.TextBuf;
    std::fill(text, text + Lh5DictSize, uint8_t{0x20});  // what distances before the start read
    uint8_t* const stretchEnd = text + Lh5DictSize + Lh5WindowStretch;
    uint8_t* pos = text + Lh5DictSize;
    uint8_t* pending = pos;  // first byte not yet handed to the run
    auto deliver = [&] {
        run.PutOutputBytes(pending, static_cast<int32_t>(pos - pending));
        pending = pos;
    };

    TLh5BitReader bits;
    bits.Start(run);
    uint32_t remaining = 0;  // tokens left in the block

    // One test per token covers both ends: `limit` is the nearer of the stretch's end and the
    // point where the expected size is reached (the last match may pass it: it is written whole).
    int64_t left = expectedSize;  // bytes still owed from `base` on
    uint8_t* base = pos;
    uint8_t* limit = left < Lh5WindowStretch ? base + left : stretchEnd;
    if (left <= 0) return;
    for (;;) {
        if (remaining == 0) [[unlikely]] {
            deliver();
            const TBlockStart next = StartBlock(bits, run, st);
            bits = next.bits;
            remaining = next.tokens;
        }
        // Tokens that cannot reach `limit` before their last one (each writes at most 256
        // bytes) run with no test but their count.
        uint32_t batch = static_cast<uint32_t>(limit - pos - 1) / Lh5MaxMatch + 1;
        if (batch > remaining) batch = remaining;
        remaining -= batch;
        do {
            const uint32_t entry = st.SymbolTable[bits.Peek(Lh5SymbolTableBits)];
            if (entry < Lh5LiteralEntryEnd) [[likely]] {
                // A literal with a short code: the common token, decoded in line.
                bits.SkipLow6(entry, run, deliver);
                *pos++ = static_cast<uint8_t>(Lh5EntryValue(entry));
                continue;
            }
            const uint32_t c = DecodeSymbol(bits, run, st, entry, deliver);
            if (c <= 255) {
                *pos++ = static_cast<uint8_t>(c);
                continue;
            }
            const uint32_t length = c - (256 - Lh5MinMatch);
            const uint32_t distance = DecodeDistance(bits, run, st, deliver) + 1;
            CopyMatch(pos, distance, length);
            pos += length;
        } while (--batch != 0);
        if (pos >= limit) [[unlikely]] {
            deliver();
            left -= pos - base;
            if (left <= 0) return;
            // The stretch is full: keep the last 8,192 bytes as history.
            std::memmove(text, pos - Lh5DictSize, Lh5DictSize);
            pos = pending = base = text + Lh5DictSize;
            limit = left < Lh5WindowStretch ? base + left : stretchEnd;
        }
    }
}

}  // namespace

void ExpandLH5(TCodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize == 0) return;
    const auto storage = std::make_unique<TLh5DecodeStorage>();
    DecodeTokens(run, *storage, ExpectedSize);
}

}  // namespace presetup
