// The LH5 decoder's bit reader: the stream's bits most significant first, with at least 16
// of them always ready so that a table lookup or a tree walk never waits for input.
//
// The reader fetches a byte exactly when fewer than 16 unread bits remain, the same schedule
// as a 16-bit window with one spare byte behind it; so the run sees the same calls to
// GetInputByte, and the same progress events, at the same points. Once the input is
// exhausted it supplies zero bits and asks for no more bytes.
//
// It is a small value: the decoder keeps it in locals across a token and hands a copy to the
// out-of-line block-header code.
#pragma once

#include <cstdint>

#include "archive/codec_io.h"

namespace presetup {

class Lh5BitReader {
public:
    explicit Lh5BitReader(CodecRun& run) : run_(&run) {}

    // Loads the first 16 bits.
    void Start() {
        bits_ = 0;
        count_ = 0;
        Refill();
    }

    // The next 16 bits, the first in bit 15.
    uint32_t Window() const { return bits_ >> 16; }
    // The next n bits as a number. REQUIRES: 1 <= n <= 16.
    uint32_t Peek(int n) const { return bits_ >> (32 - n); }
    // True when the bit `ahead` places after the next one is 1. REQUIRES: 0 <= ahead < 16.
    bool BitAt(int ahead) const { return (bits_ << ahead) & 0x80000000u; }

    // Drops n bits. REQUIRES: 0 <= n <= 16.
    void Skip(int n) {
        bits_ <<= n;
        count_ -= n;
        Refill();
    }
    // The next n bits as a number, then dropped (0 for n = 0). REQUIRES: 0 <= n <= 16.
    uint32_t Read(int n) {
        const uint32_t v = n == 0 ? 0 : Peek(n);
        Skip(n);
        return v;
    }

private:
    void Refill() {
        while (count_ < 16) {
            const uint32_t b = run_->InputExhausted() ? 0 : run_->GetInputByte();
            bits_ |= b << (24 - count_);
            count_ += 8;
        }
    }

    CodecRun* run_;
    uint32_t bits_ = 0;  // unread bits, the next one in bit 31; below the count_ bits, zeros
    int count_ = 0;      // 16..23 between calls
};

} // namespace presetup
