// The LH5 decoder's bit reader: the stream's bits most significant first, with at least 16
// of them always ready so that a table lookup or a tree walk never waits for input.
//
// The reader fetches a byte exactly when fewer than 16 unread bits remain, the same schedule
// as a 16-bit window with one spare byte behind it; so the run sees the same calls to
// GetInputByte, and the same progress events, at the same points. Once the input is
// exhausted it supplies zero bits and asks for no more bytes.
//
// It is a small value without the run inside (the run is passed to each call, so the decoder
// holds one copy of it): the decoder keeps the reader in registers across a token and hands
// a copy to the out-of-line block-header code.
#pragma once

#include <cstdint>

#include "archive/codec_io.h"

namespace presetup {

class Lh5BitReader {
public:
    // Loads the first 16 bits.
    void Start(CodecRun& run) {
        bits_ = 0;
        count_ = 0;
        Refill(run);
    }

    // The next 16 bits, the first in bit 15.
    uint32_t Window() const { return bits_ >> 16; }
    // The next n bits as a number. REQUIRES: 1 <= n <= 16.
    uint32_t Peek(int n) const { return bits_ >> (32 - n); }
    // True when the bit `ahead` places after the next one is 1. REQUIRES: 0 <= ahead < 16.
    bool BitAt(int ahead) const { return (bits_ << ahead) & 0x80000000u; }

    // Drops n bits. REQUIRES: 0 <= n <= 16; run is the one the reader started on.
    void Skip(int n, CodecRun& run) {
        bits_ <<= n;
        count_ -= n;
        Refill(run);
    }
    // The next n bits as a number, then dropped (0 for n = 0). REQUIRES: 0 <= n <= 16.
    uint32_t Read(int n, CodecRun& run) {
        const uint32_t v = n == 0 ? 0 : Peek(n);
        Skip(n, run);
        return v;
    }

private:
    // At most two bytes: a skip takes at most 16 of the 16 or more bits held.
    void Refill(CodecRun& run) {
        if (count_ < 16) [[likely]] {
            Fetch(run);
            if (count_ < 16) Fetch(run);
        }
    }
    void Fetch(CodecRun& run) {
        uint32_t b = 0;
        if (!run.InputExhausted()) [[likely]] b = run.GetInputByte();
        bits_ |= b << (24 - count_);
        count_ += 8;
    }

    uint32_t bits_ = 0;  // unread bits, the next one in bit 31; below the count_ bits, zeros
    int count_ = 0;      // 16..23 between calls
};

} // namespace presetup
