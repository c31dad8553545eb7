// Start state and rebuild of the adaptive code tree; the per-symbol update is inline in the
// header because both directions run it once per symbol.
#include "codecs/lzh_tree.h"

#include <algorithm>
#include <iterator>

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
    // The leaves in node order, their counts halved: still sorted, none 0.
    uint16_t leafFreq[SymbolCount];
    uint16_t leafChild[SymbolCount];
    unsigned leaves = 0;
    for (unsigned i = 0; i < TreeSize; ++i) {
        if (Child[i] >= TreeSize) {
            leafFreq[leaves] = static_cast<uint16_t>((Freq[i] + 1u) / 2);
            leafChild[leaves] = Child[i];
            ++leaves;
        }
    }
    // Inner node k pairs nodes 2k and 2k + 1 and goes after every node of a count not above
    // its own. Both the leaves and the inner nodes (made in order, so their counts do not
    // fall) are sorted, and an inner node's children always lie before it: one merge of the
    // two places every node, where inserting each inner node into the sorted array, the
    // plain way, moves most of the array 313 times.
    uint16_t innerFreq[SymbolCount - 1];
    unsigned leaf = 0;
    unsigned made = 0;    // inner nodes whose children are placed
    unsigned placed = 0;  // inner nodes placed
    for (unsigned at = 0; at < TreeSize; ++at) {
        for (; made < SymbolCount - 1 && 2 * made + 1 < at; ++made)
            innerFreq[made] = static_cast<uint16_t>(Freq[2 * made] + Freq[2 * made + 1]);
        if (leaf < leaves && (placed == made || leafFreq[leaf] <= innerFreq[placed])) {
            Freq[at] = leafFreq[leaf];
            Child[at] = leafChild[leaf];
            ++leaf;
        } else {
            Freq[at] = innerFreq[placed];
            Child[at] = static_cast<uint16_t>(2 * placed);
            ++placed;
        }
    }
    for (unsigned i = 0; i < TreeSize; ++i) {
        const unsigned k = Child[i];
        Parent[k] = static_cast<uint16_t>(i);
        if (k < TreeSize) Parent[k + 1] = static_cast<uint16_t>(i);
    }
    if constexpr (KeepsSteps)
        for (unsigned i = 0; i < TreeSize; ++i) SetSteps(i);
}

template struct TLzhTree<false>;
template struct TLzhTree<true>;

}  // namespace presetup::lzh
