/*
 * Encodes LH5 blocks bit by bit from code lengths chosen by the caller. Lh5Block turns the symbol
 * and distance lengths into canonical codes once; PutHead then sends the token count and the three
 * length lists, and PutLiteral and PutMatch send tokens with those codes. The caller must write
 * the head first and then as many tokens as it announced, since nothing here counts them.
 */
#include "tests/support/lh5_stream.h"

#include <stdexcept>

namespace presetup::test {

void BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        // A value of 8 means no room is left, which is also the starting state, so the first bit
        // opens the first byte.
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
        ++used_;
    }
}

std::vector<uint8_t> BitWriter::Finish() const { return bytes_; }

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    uint32_t count[17] = {}, next[18] = {};
    for (uint8_t L : lengths)
        if (L) ++count[L];
    // Each length starts where the shorter codes end, shifted by one bit: lengths {1, 2, 2} give
    // next[2] = (0 + 1) << 1 = 2, so the codes are 0, 10 and 11. The step for 16 writes next[17],
    // hence the larger array.
    for (int L = 1; L <= 16; ++L) next[L + 1] = (next[L] + count[L]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

void PutSmallList(BitWriter& out, const std::vector<uint8_t>& lengths, int w, int s) {
    out.Put(static_cast<uint32_t>(lengths.size()), w);
    for (size_t i = 0; i < lengths.size(); ++i) {
        const uint8_t L = lengths[i];
        if (L < 7) {
            out.Put(L, 3);
        } else {
            out.Put(7, 3);
            // Length 9 goes out as 111, then two ones and a closing zero.
            for (int k = 7; k < L; ++k) out.Put(1, 1);
            out.Put(0, 1);
        }
        // The 2-bit field is sent even when no zero follows, and the zeros it covers are skipped
        // in the list.
        if (s != 0 && static_cast<int>(i) + 1 == s) {
            size_t z = 0;
            while (z < 3 && i + 1 + z < lengths.size() && lengths[i + 1 + z] == 0) ++z;
            out.Put(static_cast<uint32_t>(z), 2);
            i += z;
        }
    }
}

void PutSingle(BitWriter& out, int w, uint32_t v) {
    out.Put(0, w);
    out.Put(v, w);
}

void PutSymbolList(BitWriter& out, const std::vector<uint8_t>& symbolLengths, const std::vector<uint8_t>& preLengths) {
    const std::vector<uint32_t> pre = CanonicalCodes(preLengths);
    auto put = [&](int t) {
        if (preLengths.at(t) == 0) throw std::logic_error("pre-code symbol without a code");
        out.Put(pre[t], preLengths[t]);
    };
    size_t n = symbolLengths.size();
    while (n > 0 && symbolLengths[n - 1] == 0) --n;
    out.Put(static_cast<uint32_t>(n), 9);
    for (size_t i = 0; i < n;) {
        if (symbolLengths[i] != 0) {
            // Pre-code symbols 0 to 2 stand for zero runs, so a length of 8 is sent as symbol 10.
            put(symbolLengths[i++] + 2);
            continue;
        }
        size_t run = 0;
        while (i + run < n && symbolLengths[i + run] == 0) ++run;
        i += run;
        while (run > 0) {
            if (run >= 20) {
                // Nine bits hold 0 to 511, so one symbol covers 20 to 531 zeros. A run of 533
                // becomes 531 and two single zeros; a run of 19 becomes 18 and one.
                const size_t r = run > 531 ? 531 : run;
                put(2);
                out.Put(static_cast<uint32_t>(r - 20), 9);
                run -= r;
            } else if (run >= 3) {
                const size_t r = run > 18 ? 18 : run;
                put(1);
                out.Put(static_cast<uint32_t>(r - 3), 4);
                run -= r;
            } else {
                put(0);
                --run;
            }
        }
    }
}

// The codes are built from the members, not the moved-from parameters; this relies on the length
// vectors being declared before the code vectors.
Lh5Block::Lh5Block(std::vector<uint8_t> pre, std::vector<uint8_t> symbols, std::vector<uint8_t> distances)
    : pre_(std::move(pre)),
      sym_(std::move(symbols)),
      dist_(std::move(distances)),
      symCode_(CanonicalCodes(sym_)),
      distCode_(CanonicalCodes(dist_)) {}

void Lh5Block::PutHead(BitWriter& out, uint16_t tokens) const {
    out.Put(tokens, 16);
    std::vector<uint8_t> pre = pre_;
    while (!pre.empty() && pre.back() == 0) pre.pop_back();
    PutSmallList(out, pre, 5, 3);
    PutSymbolList(out, sym_, pre_);
    std::vector<uint8_t> dist = dist_;
    while (!dist.empty() && dist.back() == 0) dist.pop_back();
    PutSmallList(out, dist, 4, 0);
}

void Lh5Block::PutLiteral(BitWriter& out, uint8_t b) const {
    if (sym_[b] == 0) throw std::logic_error("literal without a code");
    out.Put(symCode_[b], sym_[b]);
}

void Lh5Block::PutMatch(BitWriter& out, int length, int distance) const {
    // Lengths 3 to 256 map to symbols 256 to 509, just above the literals.
    const int s = length + 253;
    if (sym_.at(s) == 0) throw std::logic_error("length without a code");
    out.Put(symCode_[s], sym_[s]);
    const uint32_t d = static_cast<uint32_t>(distance - 1);
    int j = 0;
    while ((1u << j) <= d) ++j;  // d = 0 -> 0, 1 -> 1, 2..3 -> 2, ...
    if (dist_.at(j) == 0) throw std::logic_error("distance slot without a code");
    out.Put(distCode_[j], dist_[j]);
    // The slot gives the top bit of d and these bits the rest: distance 6 has d = 5 and slot 3,
    // then sends 5 - 4 = 1 in 2 bits. Distance 8192 lands in slot 13, the last. Slots 0 and 1 need
    // no extra bits.
    if (j >= 2) out.Put(d - (1u << (j - 1)), j - 1);
}

std::vector<uint8_t> FlatPreLengths() {
    // 19 symbols: 13 of length 4 and 6 of length 5 (13/16 + 6/32 = 1).
    std::vector<uint8_t> v(19, 4);
    for (int i = 13; i < 19; ++i) v[i] = 5;
    return v;
}

// The code is complete: 2/256 + 508/512 = 1.
std::vector<uint8_t> FlatSymbolLengths() {
    // 510 symbols: 2 of length 8, 508 of length 9.
    std::vector<uint8_t> v(510, 9);
    v[0] = v[1] = 8;
    return v;
}

std::vector<uint8_t> FlatDistanceLengths() {
    // 14 slots: 2 of length 3, 12 of length 4.
    std::vector<uint8_t> v(14, 4);
    v[0] = v[1] = 3;
    return v;
}

}  // namespace presetup::test
