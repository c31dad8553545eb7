// What the codecs' word-wise code relies on, said once: the build is little-endian, so a word
// loaded from memory holds its first byte lowest and two strings first differ in the lowest
// nonzero byte of their words' xor; and the select without a branch, for choices that follow
// no pattern a branch predictor could learn.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the codecs compare and load words little-endian");

namespace presetup {

// All ones when cond holds, else 0: the mask of a select.
constexpr unsigned MaskIf(bool cond) { return 0u - static_cast<unsigned>(cond); }

// yes when cond holds, else no, through MaskIf: no branch. For the choices the compiler would
// otherwise make with a branch (the LH5 match finder's walk); where a plain ?: already becomes a
// conditional move (the LZH encoder's search), the mask only adds instructions.
constexpr unsigned Select(bool cond, unsigned yes, unsigned no) {
    const unsigned mask = MaskIf(cond);
    return (yes & mask) | (no & ~mask);
}

// Length of the common prefix of a and b from len on, up to limit. Reads whole words, which
// may pass limit by up to 7 bytes: both buffers need that slack behind them.
// REQUIRES: the first len bytes are equal.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned len, unsigned limit) {
    while (len < limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (const uint64_t d = x ^ y) {
            len += static_cast<unsigned>(std::countr_zero(d)) / 8;  // the first differing byte
            return len < limit ? len : limit;
        }
        len += 8;
    }
    return limit;
}

}  // namespace presetup
