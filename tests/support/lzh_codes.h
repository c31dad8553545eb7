// Codes of the adaptive LZH tree as bit strings, read off its links: for tests that build
// streams by hand or check the tree's shape.
#pragma once

#include <string>

#include "codecs/lzh_tree.h"

namespace presetup::test {

// The code of symbol s as '0'/'1', root side first, read off the Parent links.
inline std::string CodeOf(const lzh::TLzhCodeTree& tree, unsigned s) {
    std::string bits;
    for (unsigned k = tree.Parent[lzh::TreeSize + s]; k != lzh::RootNode; k = tree.Parent[k])
        bits.insert(bits.begin(), (k & 1) ? '1' : '0');
    return bits;
}

}  // namespace presetup::test
