// What both directions of the LZH method share: its constants, the adaptive code tree of 314
// symbols with its update and rebuild, and the fixed prefix code of match positions.
//
// Stream format: a sequence of symbol codes, most significant bit first. Symbols 0..255 are
// literal bytes; symbol s >= 256 is a match of length s - 253, followed at once by its
// position p (distance back minus one, 0..4095): the upper 6 bits in the prefix code below,
// then the lower 6 bits raw. The ring starts as 4036 spaces with the write position at 4036.
//
// Guarantees: the tree stays a valid code tree whatever symbols are fed to it, so walks over
// Child and Parent never leave the arrays. Nodes are kept in non-decreasing frequency order
// (nodes 2k and 2k+1 are siblings, node 626 the root), which is what makes every encoder and
// decoder that applies the same updates agree bit for bit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "platform/requires.h"

#ifdef __SSE2__
#include <emmintrin.h>  // every x86-64 target; the x86 build asks for it
#endif

namespace presetup::lzh {

constexpr int RingSize = 4096;
constexpr int RingMask = RingSize - 1;
constexpr int MaxMatch = 60;
constexpr int MatchThreshold = 2;
constexpr int SymbolCount = 256 - MatchThreshold - 1 + MaxMatch + 1;  // 314
constexpr int TreeSize = 2 * SymbolCount - 1;                         // 627
constexpr int RootNode = TreeSize - 1;                                // 626
constexpr unsigned MaxFreq = 0x8000;
constexpr int RingStart = RingSize - MaxMatch;  // 4036: first write position of every entry

static_assert(SymbolCount == 314 && TreeSize == 627);

// The decoder's two-bit steps, kept beside the tree. Step[2n + b] is where bit b leads from
// node n in one load: when n is a leaf, its Child value with StepAfterOneBit set (the code
// ended at n, one bit before); otherwise the Child value of node Child[n] + b, a pair of
// children to go on from or a leaf. A walk that takes two bits t at the pair starting at node
// p reads Step[2p + t]: one dependent load per two bits instead of one per bit. The upkeep
// (four entries per exchange) pays where codes are long: incompressible data.
constexpr uint32_t StepAfterOneBit = 0x8000;

template <bool KeepsSteps>
struct TLzhStepTable {};
template <>
struct TLzhStepTable<true> {
    uint16_t Step[2 * TreeSize];
};

// The adaptive code tree. Child[k] >= TreeSize marks node k as the leaf of symbol
// Child[k] - TreeSize; otherwise its children are Child[k] (bit 0) and Child[k] + 1 (bit 1).
// Parent[TreeSize + s] is the leaf node of symbol s. Freq[TreeSize] is a sentinel that stops
// the upward scan of an update. With KeepsSteps (the decoder's tree) every change of a Child
// link also brings Step up to date; the encoder's tree pays nothing for it.
template <bool KeepsSteps>
struct TLzhTree : TLzhStepTable<KeepsSteps> {
    // 15 spare entries behind the sentinel let the scan of an update read two whole vectors.
    uint16_t Freq[TreeSize + 16];
    uint16_t Child[TreeSize + SymbolCount + 1];  // then spare entries, all 0: SetSteps reads one for a leaf
    uint16_t Parent[TreeSize + SymbolCount];

    // The start state of every entry: leaves 0..313 in symbol order, all of frequency 1.
    void InitCodeTree();

    // Counts one more occurrence of Symbol, keeping the frequency order (and rebuilding the
    // tree first when the root has reached MaxFreq). REQUIRES: 0 <= Symbol < SymbolCount.
    inline void UpdateCodeTree(unsigned Symbol);

    // The code of Symbol in the tree as it stands, followed by UpdateCodeTree(Symbol), in one
    // walk up the tree where the two walks share their path. Returns the code left-aligned in
    // 64 bits with a 1 right behind its last bit (so Length = 63 - countr_zero).
    // REQUIRES: 0 <= Symbol < SymbolCount.
    inline uint64_t CodeThenUpdate(unsigned Symbol);

    // UpdateCodeTree(Symbol) for the symbol whose code was just read, given the nodes the
    // read passed through: Path[0..Depth-1], from the root's child down to the leaf. Until
    // the first exchange the update climbs that same path, so it takes the nodes from there
    // instead of following Parent links one load after another.
    // REQUIRES: Path holds the walk from the root of the tree as it stands, Depth >= 1.
    inline void UpdateAlongPath(unsigned Symbol, const uint16_t* Path, unsigned Depth);

private:
    // Node c has just been counted from f to f + 1 while node c + 1 also holds f: exchanges
    // it with the last node of that run and returns where it went.
    inline unsigned MovePastRun(unsigned c, unsigned f);
    // The update from node c upwards, c already included.
    inline void CountFrom(unsigned c);
    // Step[2n] and Step[2n + 1] from the links as they stand.
    inline void SetSteps(unsigned n);

    // Halves every leaf frequency (rounding up, so none drops to 0) and rebuilds the inner
    // nodes; a new node goes after existing nodes of equal frequency.
    void RebuildCodeTree();
};

using TLzhCodeTree = TLzhTree<false>;   // the encoder's
using TLzhDecodeTree = TLzhTree<true>;  // the decoder's, with two-bit steps

// The last node of the run of frequency f that starts at node `first`. The frequencies are
// sorted and the sentinel differs from every f, so the run ends at TreeSize - 1 at the latest.
// 16 nodes a step: runs of 9 to 16 are common enough that a second step would be guessed wrong.
inline unsigned LastOfRun(const uint16_t* Freq, unsigned first, unsigned f) {
#ifdef __SSE2__
    const __m128i want = _mm_set1_epi16(static_cast<short>(f));
    for (unsigned l = first;; l += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Freq + l + 1));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Freq + l + 9));
        const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(low, want))) |
                              static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(high, want))) << 16;
        if (same != 0xFFFFFFFFu) return l + static_cast<unsigned>(std::countr_one(same)) / 2;
    }
#else
    unsigned l = first;
    while (Freq[l + 1] == f) ++l;
    return l;
#endif
}

template <bool KeepsSteps>
inline void TLzhTree<KeepsSteps>::SetSteps(unsigned n) {
    if constexpr (KeepsSteps) {
        // Selected, not branched on: whether a moved node is a leaf is anybody's guess. A
        // leaf's y reads the spare Child entries, and the value is dropped.
        const uint32_t y = Child[n];
        const bool leaf = y >= TreeSize;
        const uint32_t ended = y | StepAfterOneBit;
        this->Step[2 * n] = static_cast<uint16_t>(leaf ? ended : Child[y]);
        this->Step[2 * n + 1] = static_cast<uint16_t>(leaf ? ended : Child[y + 1]);
    }
}

template <bool KeepsSteps>
inline unsigned TLzhTree<KeepsSteps>::MovePastRun(unsigned c, unsigned f) {
    const unsigned l = LastOfRun(Freq, c + 1, f);
    Freq[c] = static_cast<uint16_t>(f);
    Freq[l] = static_cast<uint16_t>(f + 1);
    const unsigned i = Child[c];
    Parent[i] = static_cast<uint16_t>(l);
    if (i < TreeSize) Parent[i + 1] = static_cast<uint16_t>(l);
    const unsigned j = Child[l];
    Child[l] = static_cast<uint16_t>(i);
    Parent[j] = static_cast<uint16_t>(c);
    if (j < TreeSize) Parent[j + 1] = static_cast<uint16_t>(c);
    Child[c] = static_cast<uint16_t>(j);
    if constexpr (KeepsSteps) {
        // Steps read the Child links of a node and of its parent. Neither c nor l is the
        // root, nor the parent of the other (the parent's count is above f); pairs start at
        // even nodes, so c & 1 tells which child of its parent c is.
        SetSteps(c);
        SetSteps(l);
        this->Step[2 * Parent[c] + (c & 1)] = static_cast<uint16_t>(j);
        this->Step[2 * Parent[l] + (l & 1)] = static_cast<uint16_t>(i);
    }
    return l;
}

template <bool KeepsSteps>
inline void TLzhTree<KeepsSteps>::CountFrom(unsigned c) {
    do {
        uint16_t* const at = Freq + c;
        const unsigned f = *at;
        *at = static_cast<uint16_t>(f + 1);
        // Order is disturbed exactly when the next node had the old frequency (it cannot have
        // less). Then move the node past the whole run of that frequency: the last node
        // whose frequency is below f + 1.
        if (at[1] == f) [[unlikely]]
            c = MovePastRun(c, f);
        c = Parent[c];  // Parent[RootNode] is 0, and node 0 is never a parent
    } while (c != 0);
}

template <bool KeepsSteps>
inline void TLzhTree<KeepsSteps>::UpdateCodeTree(unsigned Symbol) {
    PRESETUP_REQUIRES(Symbol < SymbolCount);
    if (Freq[RootNode] == MaxFreq) [[unlikely]]
        RebuildCodeTree();
    CountFrom(Parent[TreeSize + Symbol]);
}

template <bool KeepsSteps>
inline void TLzhTree<KeepsSteps>::UpdateAlongPath(unsigned Symbol, const uint16_t* Path, unsigned Depth) {
    PRESETUP_REQUIRES(Symbol < SymbolCount && Depth >= 1);
    if (Freq[RootNode] == MaxFreq) [[unlikely]] {
        UpdateCodeTree(Symbol);  // the rebuild moves every node: the path is gone
        return;
    }
    do {
        const unsigned c = Path[--Depth];
        uint16_t* const at = Freq + c;
        const unsigned f = *at;
        *at = static_cast<uint16_t>(f + 1);
        if (at[1] == f) [[unlikely]] {
            CountFrom(Parent[MovePastRun(c, f)]);
            return;
        }
    } while (Depth != 0);
    ++Freq[RootNode];
}

template <bool KeepsSteps>
[[gnu::always_inline]] inline uint64_t TLzhTree<KeepsSteps>::CodeThenUpdate(unsigned Symbol) {
    PRESETUP_REQUIRES(Symbol < SymbolCount);
    unsigned c = Parent[TreeSize + Symbol];
    // Bits are gathered leaf first, each shifted in at the top, behind a marker bit.
    uint64_t code = uint64_t{1} << 63;
    const auto codeFrom = [&](unsigned k) {
        for (; k != RootNode; k = Parent[k]) code = (code >> 1) | (uint64_t{k} << 63);
    };
    if (Freq[RootNode] == MaxFreq) [[unlikely]] {
        codeFrom(c);  // the code comes from the tree before the rebuild
        UpdateCodeTree(Symbol);
        return code;
    }
    // Until the first exchange, the update climbs the very path the code is read from, and
    // counting alone leaves every Parent link as it was.
    for (; c != RootNode; c = Parent[c]) {
        code = (code >> 1) | (uint64_t{c} << 63);
        uint16_t* const at = Freq + c;
        const unsigned f = *at;
        *at = static_cast<uint16_t>(f + 1);
        if (at[1] == f) [[unlikely]] {
            // An exchange rewrites links only below nodes of frequency f, none of them on
            // the path above c: finish the code first, then the update.
            codeFrom(Parent[c]);
            CountFrom(Parent[MovePastRun(c, f)]);
            return code;
        }
    }
    ++Freq[RootNode];
    return code;
}

// The position prefix code: canonical, lengths 3..8 by the upper 6 bits of the position.
struct TPosTables {
    std::array<uint8_t, 64> PosCodeLen{};      // code length of an upper value
    std::array<uint8_t, 64> PosCode{};         // its code, left-aligned in a byte
    std::array<uint8_t, 256> PosHighByByte{};  // upper value whose code the next 8 bits begin with
    std::array<uint8_t, 256> PosLenByByte{};   // and that code's length
};

constexpr TPosTables MakePosTables() {
    // Upper values per code length 3..8: 1, 3, 8, 12, 24, 16.
    constexpr int kCountByLen[6] = {1, 3, 8, 12, 24, 16};
    TPosTables t;
    unsigned code = 0;
    int upper = 0;
    int prevLen = 3;
    for (int len = 3; len <= 8; ++len) {
        for (int n = 0; n < kCountByLen[len - 3]; ++n, ++upper) {
            if (upper > 0) code = (code + 1) << (len - prevLen);
            prevLen = len;
            t.PosCodeLen[upper] = static_cast<uint8_t>(len);
            t.PosCode[upper] = static_cast<uint8_t>(code << (8 - len));
            const unsigned first = code << (8 - len);
            for (unsigned b = first; b < first + (1u << (8 - len)); ++b) {
                t.PosHighByByte[b] = static_cast<uint8_t>(upper);
                t.PosLenByByte[b] = static_cast<uint8_t>(len);
            }
        }
    }
    return t;
}

inline constexpr TPosTables PosTables = MakePosTables();

static_assert(PosTables.PosCode[63] == 0xFF && PosTables.PosCode[1] == 0x20 && PosTables.PosCode[24] == 0xC0 &&
              PosTables.PosHighByByte[143] == 11);

}  // namespace presetup::lzh
