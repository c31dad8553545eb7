// The LZH decoder's bit reader: the stream's bits most significant first, up to 64 of them
// held, the next one in bit 63.
//
// The format's own reader holds at most 16 bits and fetches one byte whenever 8 or fewer are
// left before a read. That schedule is observable: it decides which read meets the end of the
// input (or a cancelled refill), and position bits fetched there read as 0 while symbol bits
// keep the byte as delivered. This reader takes whole words early, but only from what the
// run's input buffer already holds; otherwise it fetches single bytes on that exact schedule
// (its count of held bits is then the narrow reader's count too), so refills and the end of
// the input fall on the same reads. Before a fetch that needs a refill it calls the caller's
// hook (the decoder hands over its pending output there, so that output and progress keep
// their order).
//
// It is a small value without the run inside, kept in registers by the decoder's loop.
#pragma once

#include <cstdint>

#include "codecs/codec_io.h"

namespace presetup {

class TLzhBitReader {
public:
    // Bits held: 0..64.
    unsigned Count() const { return count_; }

    // Takes a word from the input buffer when at most 32 bits are held and it holds one.
    void TopUp(TCodecRun& run) {
        if (count_ <= 32) TakeWord(run);
    }

    // The two bits that follow the next `ahead` bits, as a number, without taking them: a walk
    // of a code peeks as it goes and drops the code's bits at its end. REQUIRES: ahead + 2 <= Count().
    unsigned TwoBitsAt(unsigned ahead) const { return static_cast<unsigned>((bits_ << ahead) >> 62); }
    // Drops n bits with no refill. REQUIRES: n <= Count().
    void Drop(unsigned n) {
        bits_ <<= n;
        count_ -= n;
    }

    // The next bit of a symbol code, dropped; a byte is fetched first when 8 or fewer are held.
    template <class Hook>
    unsigned SymbolBit(TCodecRun& run, Hook& beforeRefill) {
        if (count_ <= 8) [[unlikely]] {
            if (!TakeWord(run)) Put(Fetch(run, beforeRefill));
        }
        --count_;
        return __builtin_add_overflow(bits_, bits_, &bits_);  // shifts the top bit out
    }

    // The next n bits of a match position (1 <= n <= 8), dropped. A byte fetched for them
    // once the input is exhausted reads as 0.
    template <class Hook>
    unsigned PositionBits(unsigned n, TCodecRun& run, Hook& beforeRefill) {
        if (count_ <= 8 && !TakeWord(run)) {
            const uint64_t b = Fetch(run, beforeRefill);
            Put(run.InputExhausted() ? 0 : b);
        }
        const auto v = static_cast<unsigned>(bits_ >> (64 - n));
        bits_ <<= n;
        count_ -= n;
        return v;
    }

    // The next n bits as a number, not dropped. REQUIRES: 1 <= n <= Count().
    unsigned Peek(unsigned n) const { return static_cast<unsigned>(bits_ >> (64 - n)); }

private:
    bool TakeWord(TCodecRun& run) {
        if (run.InputBuffered() < 4) return false;
        const uint8_t* p = run.TakeInput(4);
        const uint64_t word = (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
        bits_ |= word << (32 - count_);
        count_ += 32;
        return true;
    }
    template <class Hook>
    static uint64_t Fetch(TCodecRun& run, Hook& beforeRefill) {
        if (run.InputBuffered() == 0) [[unlikely]]
            beforeRefill();
        return run.GetInputByte();
    }
    void Put(uint64_t byte) {
        bits_ |= byte << (56 - count_);
        count_ += 8;
    }

    uint64_t bits_ = 0;   // held bits from bit 63 down; zeros below them
    unsigned count_ = 0;  // 0..64
};

}  // namespace presetup
