#include "codecs/lh5_tables.h"

#include <algorithm>

#include "codecs/codec_errors.h"
#include "platform/requires.h"

#ifdef __SSE2__
#include <emmintrin.h>  // every x86-64 target; the x86 build asks for it
#endif

namespace presetup {

namespace {

[[noreturn]] void BadTable() { throw ELZHBadDecodeTable(); }

// n entries from `at`, 8 a step where there are 8: most short codes fill 8 or more, and a
// plain loop is vectorised behind set-up that costs more than such a fill.
void FillEntries(uint16_t* at, uint32_t n, uint16_t entry) {
#ifdef __SSE2__
    if (n >= 8) {
        const __m128i v = _mm_set1_epi16(static_cast<short>(entry));
        for (uint32_t i = 0; i < n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), v);
        return;
    }
#endif
    for (uint32_t i = 0; i < n; ++i) at[i] = entry;
}

}  // namespace

void BuildDecodeTable(int n, const uint8_t* lengths, int tableBits, uint16_t* table, TLh5DecodeStorage& st) {
    PRESETUP_REQUIRES(n >= 0 && n <= Lh5NumSymbols);
    uint32_t count[Lh5MaxCodeLength + 1] = {};
    for (int s = 0; s < n; ++s) {
        PRESETUP_REQUIRES(lengths[s] <= Lh5MaxCodeLength);
        ++count[lengths[s]];
    }

    // start[L]: the first code of length L, in units of 2^-16 of the code space.
    uint32_t start[Lh5MaxCodeLength + 2];
    uint32_t weight[Lh5MaxCodeLength + 1];
    start[1] = 0;
    for (int L = 1; L <= Lh5MaxCodeLength; ++L) {
        weight[L] = 1u << (Lh5MaxCodeLength - L);
        start[L + 1] = start[L] + count[L] * weight[L];
    }
    if (start[Lh5MaxCodeLength + 1] != 1u << Lh5MaxCodeLength) BadTable();

    const int shift = Lh5MaxCodeLength - tableBits;
    for (int L = 1; L <= tableBits; ++L) {
        start[L] >>= shift;
        weight[L] >>= shift;
    }
    // Entries where long codes begin; 0 marks "no tree node here yet".
    std::fill(table + (start[tableBits + 1] >> shift), table + (1u << tableBits), uint16_t{0});

    uint32_t nextNode = static_cast<uint32_t>(n);
    auto newNode = [&]() -> uint16_t {
        // A complete code of at most 510 symbols needs fewer nodes than the arrays hold; the
        // test only keeps a broken invariant from writing past them.
        if (nextNode >= static_cast<uint32_t>(Lh5TreeNodes)) BadTable();
        st.LeftChild[nextNode] = st.RightChild[nextNode] = 0;
        return static_cast<uint16_t>(nextNode++);
    };
    for (int s = 0; s < n; ++s) {
        const int L = lengths[s];
        if (L == 0) continue;
        const uint32_t k = start[L];
        if (L <= tableBits) {
            FillEntries(table + k, weight[L], Lh5Entry(static_cast<uint32_t>(s), static_cast<uint32_t>(L)));
        } else {
            // The first bits pick the table entry, the rest walk down from its node.
            uint16_t& entry = table[k >> shift];
            if (entry == 0) entry = Lh5Entry(newNode(), 0);
            uint32_t node = Lh5EntryValue(entry);
            uint32_t code = k << tableBits;  // the code's bits below the first tableBits, from bit 15
            for (int i = tableBits + 1;; ++i) {
                uint16_t& place = (code & 0x8000) ? st.RightChild[node] : st.LeftChild[node];
                code <<= 1;
                if (i == L) {
                    place = static_cast<uint16_t>(s);
                    break;
                }
                if (place == 0) place = newNode();
                node = place;
            }
        }
        start[L] += weight[L];
    }
}

void ReadSmallLengths(TLh5BitReader& bits, TCodecRun& run, TLh5DecodeStorage& st, int a, int w, int s) {
    const int n = static_cast<int>(bits.Read(w, run));
    if (n == 0) {
        // Single-code form: every lookup yields v and consumes no bits.
        const uint32_t v = bits.Read(w, run);
        if (v >= static_cast<uint32_t>(a)) BadTable();  // would name a node no table built
        std::fill(st.SmallLen, st.SmallLen + a, uint8_t{0});
        std::fill(std::begin(st.SmallTable), std::end(st.SmallTable), Lh5Entry(v, 0));
        return;
    }
    int i = 0;
    while (i < n) {
        int length = static_cast<int>(bits.Peek(3));
        if (length == 7) {
            // Escape: one more per 1 bit after the three, up to a 0 bit.
            const uint32_t window = bits.Window();
            for (uint32_t mask = 1u << 12; window & mask; mask >>= 1) ++length;
            if (length > Lh5MaxCodeLength) BadTable();
            bits.Skip(length - 3, run);
        } else {
            bits.Skip(3, run);
        }
        st.SmallLen[i++] = static_cast<uint8_t>(length);
        if (i == s) {
            for (int z = static_cast<int>(bits.Read(2, run)); z > 0; --z) st.SmallLen[i++] = 0;
        }
    }
    // A count above a is read whole; only the first a lengths make the code.
    std::fill(st.SmallLen + std::min(i, a), st.SmallLen + a, uint8_t{0});
    BuildDecodeTable(a, st.SmallLen, Lh5SmallTableBits, st.SmallTable, st);
}

void ReadSymbolLengths(TLh5BitReader& bits, TCodecRun& run, TLh5DecodeStorage& st) {
    const int n = static_cast<int>(bits.Read(9, run));
    if (n == 0) {
        const uint32_t v = bits.Read(9, run);
        if (v >= static_cast<uint32_t>(Lh5NumSymbols)) BadTable();
        std::fill(std::begin(st.SymbolLen), std::end(st.SymbolLen), uint8_t{0});
        std::fill(std::begin(st.SymbolTable), std::end(st.SymbolTable), Lh5Entry(v, 0));
        return;
    }
    if (n > Lh5NumSymbols) BadTable();
    int i = 0;
    while (i < n) {
        uint32_t t = Lh5EntryValue(st.SmallTable[bits.Peek(Lh5SmallTableBits)]);
        for (int ahead = Lh5SmallTableBits; t >= static_cast<uint32_t>(Lh5NumPreCodes); ++ahead)
            t = bits.BitAt(ahead) ? st.RightChild[t] : st.LeftChild[t];
        bits.Skip(st.SmallLen[t], run);
        if (t >= 3) {
            st.SymbolLen[i++] = static_cast<uint8_t>(t - 2);
            continue;
        }
        const int zeros = t == 0   ? 1
                          : t == 1 ? static_cast<int>(bits.Read(4, run)) + 3
                                   : static_cast<int>(bits.Read(9, run)) + 20;
        if (zeros > Lh5NumSymbols - i) BadTable();
        std::fill(st.SymbolLen + i, st.SymbolLen + i + zeros, uint8_t{0});
        i += zeros;
    }
    std::fill(st.SymbolLen + i, st.SymbolLen + Lh5NumSymbols, uint8_t{0});
    BuildDecodeTable(Lh5NumSymbols, st.SymbolLen, Lh5SymbolTableBits, st.SymbolTable, st);
}

uint16_t ReadBlockHeader(TLh5BitReader& bits, TCodecRun& run, TLh5DecodeStorage& st) {
    const uint16_t tokens = static_cast<uint16_t>(bits.Read(16, run));
    ReadSmallLengths(bits, run, st, Lh5NumPreCodes, 5, 3);
    ReadSymbolLengths(bits, run, st);
    ReadSmallLengths(bits, run, st, Lh5NumDistSlots, 4, 0);
    return tokens;
}

}  // namespace presetup
