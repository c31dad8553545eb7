// The LH5 decoder's bit reader: the stream's bits most significant first, with at least 16
// of them always ready so that a table lookup or a tree walk never waits for input.
//
// Bytes already in the run's input buffer are taken six at a time; a byte that needs a refill
// is fetched alone, at exactly the bit where a 16-bit window with one spare byte behind it
// would fetch it. Only refills are seen outside the run (progress events, source reads), so
// the run sees them at the same points as with a byte-by-byte reader. Before such a refill
// the reader calls the caller's hook (the decoder delivers its pending output there, so that
// output and progress keep their order). Once the input is exhausted it supplies zero bits
// and asks for no more bytes.
//
// It is a small value without the run inside: the decoder keeps it in registers across a
// token and hands a copy to the out-of-line block-header code.
#pragma once

#include <cstdint>
#include <cstring>

#include "codecs/codec_io.h"
#include "codecs/word_ops.h"
#include "platform/requires.h"

namespace presetup {

struct TNoRefillHook {
    void operator()() const {}
};

class TLh5BitReader {
public:
    // Loads the first 16 bits.
    template <class Hook = TNoRefillHook>
    void Start(TCodecRun& run, Hook&& beforeRefill = {}) {
        bits_ = 0;
        count_ = 0;
        Refill(run, beforeRefill);
    }

    // The next 16 bits, the first in bit 15.
    uint32_t Window() const { return static_cast<uint32_t>(bits_ >> 48); }
    // The next n bits as a number. REQUIRES: 1 <= n <= 16.
    uint32_t Peek(int n) const {
        PRESETUP_REQUIRES(n >= 1 && n <= 16);
        return static_cast<uint32_t>(bits_ >> (64 - n));
    }
    // True when the bit `ahead` places after the next one is 1. REQUIRES: 0 <= ahead < 16.
    bool BitAt(int ahead) const {
        PRESETUP_REQUIRES(ahead >= 0 && ahead < 16);
        return (bits_ << ahead) >> 63;
    }

    // Reads with no refill: a token's bits after a top-up, which holds all that any token needs.

    // Tops the held bits up to 56..63 from p, a cursor into the run's input buffer that the
    // caller keeps (and takes from the run before the run is used again), with no branch on
    // the count: the bits past the count are read ahead too, the very bits a later fetch
    // brings. 56 bits hold any whole token. REQUIRES: 8 bytes from p on are buffered.
    void TopUpFrom(const uint8_t*& p) {
        uint64_t next;
        std::memcpy(&next, p, 8);
        bits_ |= __builtin_bswap64(next) >> count_;
        p += (63 - count_) >> 3;
        count_ |= 56;  // count_ + 8 * the bytes taken
    }
    // Drops n bits. REQUIRES: 0 <= n <= the bits held.
    void Drop(int n) {
        PRESETUP_REQUIRES(n >= 0 && n <= count_);
        bits_ <<= n;
        count_ -= n;
    }
    // Drops the number of bits held in the low 6 bits of n, whatever its higher bits hold:
    // x86 shifts by those bits alone, so a short code's table entry serves as the count with no
    // masking before it. REQUIRES: (n & 63) <= 16 and as many bits held.
    void DropLow6(uint32_t n) {
        PRESETUP_REQUIRES((n & 63) <= 16 && static_cast<int>(n & 31) <= count_);
        bits_ <<= n & 63;
        count_ -= static_cast<int>(n & 31);  // the same count (bit 5 is 0), kept apart from the shift's
    }
    // The next n bits as a number, then dropped (0 for n = 0). REQUIRES: 0 <= n <= 16, n <= the
    // bits held.
    uint32_t Take(int n) {
        const uint32_t v = n == 0 ? 0 : Peek(n);
        Drop(n);
        return v;
    }

    // Reads that keep 16 bits held, refilling on the byte-by-byte schedule. REQUIRES: 16 bits
    // held before each (Settle brings them); run is the one the reader started on.

    // Brings the bits held back to 16 or more: what every checked read ends with. After reads
    // with no refill it takes buffered bytes only, so no refill of the run moves: those follow
    // a top-up that left 3 bytes or more buffered, and take at most 48 of its 56 bits.
    template <class Hook = TNoRefillHook>
    void Settle(TCodecRun& run, Hook&& beforeRefill = {}) {
        if (count_ < 16) Refill(run, beforeRefill);
    }
    // Drops n bits. REQUIRES: 0 <= n <= 16.
    template <class Hook = TNoRefillHook>
    void Skip(int n, TCodecRun& run, Hook&& beforeRefill = {}) {
        PRESETUP_REQUIRES(n <= 16);
        Drop(n);
        Settle(run, beforeRefill);
    }
    // DropLow6, then Settle.
    template <class Hook = TNoRefillHook>
    void SkipLow6(uint32_t n, TCodecRun& run, Hook&& beforeRefill = {}) {
        DropLow6(n);
        Settle(run, beforeRefill);
    }
    // The next n bits as a number, then dropped (0 for n = 0). REQUIRES: 0 <= n <= 16.
    template <class Hook = TNoRefillHook>
    uint32_t Read(int n, TCodecRun& run, Hook&& beforeRefill = {}) {
        const uint32_t v = Take(n);
        Settle(run, beforeRefill);
        return v;
    }

private:
    template <class Hook>
    void Refill(TCodecRun& run, Hook& beforeRefill) {
        if (run.InputBuffered() >= 8) [[likely]] {
            // Six bytes below the count_ (< 16) bits held; eight are read, two stay untaken.
            uint64_t next;
            std::memcpy(&next, run.TakeInput(6), 8);
            next = __builtin_bswap64(next) >> 16;
            bits_ |= next << (16 - count_);
            count_ += 48;
            return;
        }
        while (count_ < 16) {
            uint64_t b = 0;
            if (!run.InputExhausted()) {
                if (run.InputBuffered() == 0) beforeRefill();
                b = run.GetInputByte();
            } else {
                run.NoteOverrun();
            }
            bits_ |= b << (56 - count_);
            count_ += 8;
        }
    }

    uint64_t bits_ = 0;  // unread bits, the next one in bit 63; below them zeros, or the bits that follow
    int count_ = 0;      // 16..63 between calls, except after drops with no refill
};

}  // namespace presetup
