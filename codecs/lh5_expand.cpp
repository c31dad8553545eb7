#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/codec_io.h"
#include "codecs/lh5.h"
#include "codecs/lh5_bits.h"
#include "codecs/lh5_tables.h"
#include "codecs/word_ops.h"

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

// How a token's reads drop their bits: checked, with a refill on the format's schedule when
// fewer than 16 are left, or held, when a top-up before the token brought all it can need.
template <class Hook>
struct TCheckedReads {
    TCodecRun& run;
    Hook& hook;
    void Skip(TLh5BitReader& bits, int n) const { bits.Skip(n, run, hook); }
    uint32_t Read(TLh5BitReader& bits, int n) const { return bits.Read(n, run, hook); }
};
struct THeldReads {
    static void Skip(TLh5BitReader& bits, int n) { bits.Drop(n); }
    static uint32_t Read(TLh5BitReader& bits, int n) { return bits.Take(n); }
};

// The rest of the next symbol, once its 12-bit lookup gave `entry`: a short code's length is
// in the entry, a long one walks the tree.
template <class Reads>
[[gnu::always_inline]] inline uint32_t DecodeSymbol(TLh5BitReader& bits, const Reads& reads,
                                                    const TLh5DecodeStorage& st, uint32_t entry) {
    int length;
    const uint32_t j = Resolve(bits, entry, Lh5SymbolTableBits, Lh5NumSymbols, st.SymbolLen, st, length);
    reads.Skip(bits, length);
    return j;
}

// Distance - 1 of a match.
template <class Reads>
[[gnu::always_inline]] inline uint32_t DecodeDistance(TLh5BitReader& bits, const Reads& reads,
                                                      const TLh5DecodeStorage& st) {
    int length;
    const uint32_t j = Resolve(bits, st.SmallTable[bits.Peek(Lh5SmallTableBits)], Lh5SmallTableBits, Lh5NumDistSlots,
                               st.SmallLen, st, length);
    reads.Skip(bits, length);
    if (j < 2) return j;
    return (1u << (j - 1)) + reads.Read(bits, static_cast<int>(j) - 1);
}

// A token whose lookup gave `entry`, other than a short literal: a literal with a long code,
// or a match. At most 16 + 16 + 12 bits.
template <class Reads>
[[gnu::always_inline]] inline void DecodeOther(TLh5BitReader& bits, const Reads& reads, const TLh5DecodeStorage& st,
                                               uint32_t entry, uint8_t*& pos) {
    const uint32_t c = DecodeSymbol(bits, reads, st, entry);
    if (c <= 255) {
        *pos++ = static_cast<uint8_t>(c);
        return;
    }
    const uint32_t length = c - Lh5LengthSymbolBase;
    const uint32_t distance = DecodeDistance(bits, reads, st) + 1;
    CopyMatch(pos, distance, length);
    pos += length;
}

// The window is linear (history, then a stretch of new output): tokens write into it, and
// the bytes pass to the run in stretches. The hand-over points keep every effect outside the
// run where byte-at-a-time output would have it: pending bytes go out before any input refill
// (progress events see the same output), before every block head (a bad table leaves the same
// output behind) and at the end.
//
// While 8 bytes are buffered past it, the decoder keeps its own input cursor in a register (the
// run's would be reloaded after every byte stored) and tops the held bits up before each token,
// whose reads then test nothing. Bytes taken that way are buffered bytes, so they move no
// refill; the cursor is handed back to the run before anything else reads input.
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
    const TCheckedReads<decltype(deliver)> checked{run, deliver};

    TLh5BitReader bits;
    bits.Start(run);
    uint32_t remaining = 0;  // tokens left in the block

    // The decoder's input cursor: `at` is the run's, p runs ahead of it; tokens take the fast
    // way while p < stop.
    const uint8_t* at = nullptr;
    const uint8_t* p = nullptr;
    const uint8_t* stop = nullptr;
    const auto takeCursor = [&] {
        const int32_t buffered = run.InputBuffered();
        at = p = run.TakeInput(0);
        stop = buffered >= 8 ? at + (buffered - 7) : at;
    };
    const auto handBackCursor = [&] {
        run.TakeInput(static_cast<int32_t>(p - at));
        at = p;
    };

    // One test per token covers both ends: `limit` is the nearer of the stretch's end and the
    // point where the expected size is reached (the last match may pass it: it is written whole).
    int64_t left = expectedSize;  // bytes still owed from `base` on
    uint8_t* base = pos;
    uint8_t* limit = left < Lh5WindowStretch ? base + left : stretchEnd;
    if (left <= 0) return;
    takeCursor();
    const uint16_t* const symbols = st.SymbolTable;
    for (;;) {
        if (remaining == 0) [[unlikely]] {
            deliver();
            handBackCursor();
            bits.Settle(run);
            const TBlockStart next = StartBlock(bits, run, st);
            bits = next.bits;
            remaining = next.tokens;
            takeCursor();
        }
        // Tokens that cannot reach `limit` before their last one (each writes at most 256
        // bytes) run with no test but their count.
        uint32_t batch = static_cast<uint32_t>(limit - pos - 1) / Lh5MaxMatch + 1;
        if (batch > remaining) batch = remaining;
        remaining -= batch;
        do {
            if (p < stop) [[likely]] {
                bits.TopUpFrom(p);
                uint32_t entry = symbols[bits.Peek(Lh5SymbolTableBits)];
                if (entry >= Lh5LiteralEntryEnd) {
                    DecodeOther(bits, THeldReads{}, st, entry, pos);
                    --batch;
                    continue;
                }
                // Short literals, the common token: four of up to 12 bits fit in a top-up,
                // and each lookup still finds its 12 bits held. Taken in line four times, not
                // counted in a loop: the count costs a literal a fifth more instructions.
                const auto put = [&] [[gnu::always_inline]] {
                    bits.DropLow6(entry);
                    *pos++ = static_cast<uint8_t>(Lh5EntryValue(entry));
                };
                if (batch < 4) [[unlikely]] {
                    put();
                    --batch;
                    continue;
                }
                uint8_t* const first = pos;
                const auto putThenLookUp = [&] [[gnu::always_inline]] {  // true when the next is a short literal too
                    put();
                    entry = symbols[bits.Peek(Lh5SymbolTableBits)];
                    return entry < Lh5LiteralEntryEnd;
                };
                if (putThenLookUp() && putThenLookUp() && putThenLookUp()) put();
                batch -= static_cast<uint32_t>(pos - first);
                continue;
            }
            // Near the end of the buffered input: every read tests for a refill.
            handBackCursor();
            bits.Settle(run, deliver);
            const uint32_t entry = symbols[bits.Peek(Lh5SymbolTableBits)];
            if (entry < Lh5LiteralEntryEnd) {
                bits.SkipLow6(entry, run, deliver);
                *pos++ = static_cast<uint8_t>(Lh5EntryValue(entry));
            } else {
                DecodeOther(bits, checked, st, entry, pos);
            }
            --batch;
            takeCursor();
        } while (batch != 0);
        if (pos >= limit) [[unlikely]] {
            deliver();
            left -= pos - base;
            if (left <= 0) {
                handBackCursor();
                return;
            }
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
