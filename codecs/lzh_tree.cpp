// Start state and rebuild of the adaptive code tree; the per-symbol update is inline in the
// header because both directions run it once per symbol.
#include "codecs/lzh_tree.h"

#include <algorithm>
#include <cstring>

namespace presetup::lzh {

template <bool KeepsSteps>
void TLzhTree<KeepsSteps>::InitCodeTree() {
    for (unsigned s = 0; s < SymbolCount; ++s) {
        Freq[s] = 1;
        Child[s] = static_cast<uint16_t>(TreeSize + s);
        Parent[TreeSize + s] = static_cast<uint16_t>(s);
    }
    unsigned i = 0;
    for (unsigned j = SymbolCount; j < TreeSize; ++j, i += 2) {
        Freq[j] = static_cast<uint16_t>(Freq[i] + Freq[i + 1]);
        Child[j] = static_cast<uint16_t>(i);
        Parent[i] = static_cast<uint16_t>(j);
        Parent[i + 1] = static_cast<uint16_t>(j);
    }
    Freq[TreeSize] = 0xFFFF;
    for (unsigned k = TreeSize + 1; k < TreeSize + 16; ++k) Freq[k] = 0xFFFF;
    Parent[RootNode] = 0;
    std::fill(Child + TreeSize, std::end(Child), uint16_t{0});
    if constexpr (KeepsSteps)
        for (unsigned n = 0; n < TreeSize; ++n) SetSteps(n);
}

template <bool KeepsSteps>
void TLzhTree<KeepsSteps>::RebuildCodeTree() {
    // Gather the leaves in node order, halving their counts.
    unsigned j = 0;
    for (unsigned i = 0; i < TreeSize; ++i) {
        if (Child[i] >= TreeSize) {
            Freq[j] = static_cast<uint16_t>((Freq[i] + 1u) / 2);
            Child[j] = Child[i];
            ++j;
        }
    }
    // Pair them up again; each new inner node is inserted after its equals so that the order
    // stays non-decreasing.
    unsigned i = 0;
    for (j = SymbolCount; j < TreeSize; ++j, i += 2) {
        const unsigned f = Freq[i] + Freq[i + 1];
        // Nodes 0..j-1 are sorted, so the place after the last node not above f is found by
        // halving instead of stepping down from j - 1.
        const unsigned k = static_cast<unsigned>(std::upper_bound(Freq, Freq + j, f) - Freq);
        const size_t moved = j - k;
        std::memmove(&Freq[k + 1], &Freq[k], moved * sizeof Freq[0]);
        std::memmove(&Child[k + 1], &Child[k], moved * sizeof Child[0]);
        Freq[k] = static_cast<uint16_t>(f);
        Child[k] = static_cast<uint16_t>(i);
    }
    for (i = 0; i < TreeSize; ++i) {
        const unsigned k = Child[i];
        Parent[k] = static_cast<uint16_t>(i);
        if (k < TreeSize) Parent[k + 1] = static_cast<uint16_t>(i);
    }
    if constexpr (KeepsSteps)
        for (i = 0; i < TreeSize; ++i) SetSteps(i);
}

template struct TLzhTree<false>;
template struct TLzhTree<true>;

}  // namespace presetup::lzh
