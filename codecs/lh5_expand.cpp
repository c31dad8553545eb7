#include <memory>

#include "archive/codec_io.h"
#include "codecs/lh5.h"
#include "codecs/lh5_bits.h"
#include "codecs/lh5_tables.h"

namespace presetup {

namespace {

// Out of line and on a copy, so that the token loop's reader stays in registers.
[[gnu::noinline]] Lh5BitReader StartBlock(Lh5BitReader bits, Lh5DecodeStorage& st, uint16_t& remaining) {
    remaining = ReadBlockHeader(bits, st);
    return bits;
}

// The next symbol: one lookup with 12 bits resolves every code up to 12 bits long; longer
// ones (at most 16) walk the tree with the bits after those 12.
[[gnu::always_inline]] inline uint32_t DecodeSymbol(Lh5BitReader& bits, Lh5DecodeStorage& st, uint16_t& remaining) {
    if (remaining == 0) [[unlikely]]
        bits = StartBlock(bits, st, remaining);
    --remaining;  // a head of 0 tokens thus serves 65,536
    uint32_t j = st.SymbolTable[bits.Peek(Lh5SymbolTableBits)];
    if (j >= static_cast<uint32_t>(Lh5NumSymbols)) [[unlikely]] {
        int ahead = Lh5SymbolTableBits;
        do {
            j = bits.BitAt(ahead++) ? st.RightChild[j] : st.LeftChild[j];
        } while (j >= static_cast<uint32_t>(Lh5NumSymbols));
    }
    bits.Skip(st.SymbolLen[j]);
    return j;
}

// Distance - 1 of a match.
[[gnu::always_inline]] inline uint32_t DecodeDistance(Lh5BitReader& bits, const Lh5DecodeStorage& st) {
    uint32_t j = st.SmallTable[bits.Peek(Lh5SmallTableBits)];
    if (j >= static_cast<uint32_t>(Lh5NumDistSlots)) [[unlikely]] {
        int ahead = Lh5SmallTableBits;
        do {
            j = bits.BitAt(ahead++) ? st.RightChild[j] : st.LeftChild[j];
        } while (j >= static_cast<uint32_t>(Lh5NumDistSlots));
    }
    bits.Skip(st.SmallLen[j]);
    if (j < 2) return j;
    return (1u << (j - 1)) + bits.Read(static_cast<int>(j) - 1);
}

} // namespace

void ExpandLH5(CodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize == 0) return;
    auto storage = std::make_unique<Lh5DecodeStorage>();
    Lh5DecodeStorage& st = *storage;
    Lh5BitReader bits(run);
    bits.Start();
    uint16_t remaining = 0;

    // A distance reaching before the first byte reads these spaces.
    uint8_t* const text = st.TextBuf;
    std::fill(text, text + Lh5DictSize, uint8_t{0x20});
    constexpr uint32_t kMask = Lh5DictSize - 1;
    uint32_t w = 0;
    // 64 bits: the last match may run up to 255 bytes past an ExpectedSize near 2^31.
    int64_t produced = 0;
    while (produced < ExpectedSize) {
        const uint32_t c = DecodeSymbol(bits, st, remaining);
        if (c <= 255) {
            text[w] = static_cast<uint8_t>(c);
            w = (w + 1) & kMask;
            run.PutOutputByte(static_cast<uint8_t>(c));
            ++produced;
            continue;
        }
        const uint32_t length = c - (256 - Lh5MinMatch);
        uint32_t from = (w - DecodeDistance(bits, st) - 1) & kMask;
        produced += length;
        // Byte by byte: a match may overlap the bytes it produces.
        for (uint32_t k = 0; k < length; ++k) {
            const uint8_t b = text[from];
            from = (from + 1) & kMask;
            text[w] = b;
            w = (w + 1) & kMask;
            run.PutOutputByte(b);
        }
    }
}

} // namespace presetup
