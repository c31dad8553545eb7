// What the codecs' word-wise code relies on, said once: the build is little-endian, so a word
// loaded from memory holds its first byte lowest and two strings first differ in the lowest
// nonzero byte of their words' xor; the select without a branch, for choices that follow no
// pattern a branch predictor could learn; and the decoders' copy of a match in whole steps.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>  // every x86-64 target; the x86 build asks for it
#endif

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

// Copies a match of the decoders forwards, byte by byte in effect: a match may overlap the
// bytes it produces, and each step reads only bytes already written. Distances of 16 and more
// move 16 bytes at a time, 8 to 15 move 8, writing up to 15 bytes past the end, which are
// overwritten before they are ever read. The steps are written as vector moves: left to the
// compiler, the 8-byte loop is vectorised behind overlap tests that cost more than most
// matches' copy. REQUIRES: length >= 1; distance >= 1 bytes before dst are written; 15 bytes
// of slack behind dst + length.
[[gnu::always_inline]] inline void CopyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 16) {
        do {
#ifdef __SSE2__
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
#else
            std::memcpy(dst, src, 16);  // 16 or more apart: the two never overlap
#endif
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

}  // namespace presetup
