// The match tree of the LH5 encoder that chooses by cost: for every position, the lengths at
// which a nearer match ends and the nearest match of each, as a search of the whole window
// finds them, also where the text slides past the tree's 8,192 slots.
#include "codecs/lh5_match_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace presetup {
namespace {

// The nearest-first search: a match is reported when it is longer than every nearer one.
std::vector<TLh5Match> Nearest(const std::vector<uint8_t>& text, int pos, int limit) {
    std::vector<TLh5Match> out;
    int best = Lh5MinMatch - 1;
    for (int d = 1; d <= std::min(pos, TLh5MatchTree::kMaxDistance); ++d) {
        int len = 0;
        while (len < limit && text[static_cast<size_t>(pos - d + len)] == text[static_cast<size_t>(pos + len)]) ++len;
        if (len > best) {
            best = len;
            out.push_back(static_cast<TLh5Match>(len << 16 | d));
        }
    }
    return out;
}

TEST(Lh5MatchTree, ReportsTheNearestMatchOfEveryLength) {
    // A small alphabet with repeats of many lengths, past 8,192 positions.
    std::vector<uint8_t> text;
    uint32_t seed = 7;
    while (text.size() < 12000) {
        seed = seed * 1103515245 + 12345;
        const size_t back = (seed >> 8) % 9000;
        if ((seed >> 28) < 6 && back < text.size()) {
            const size_t from = text.size() - back - 1;
            for (size_t k = 0; k < 3 + (seed >> 4) % 40; ++k) text.push_back(text[from + k]);
        } else {
            text.push_back(static_cast<uint8_t>('a' + (seed >> 16) % 12));
        }
    }
    text.resize(12000);
    text.resize(text.size() + 8);  // the slack the tree may read
    TLh5MatchTree tree;
    tree.SetText(text.data(), 0);
    TLh5Match found[TLh5MatchTree::kMaxMatches];
    for (int pos = 0; pos + Lh5MinMatch <= 12000; ++pos) {
        const int limit = std::min(Lh5MaxMatch, 12000 - pos);
        const int n = tree.Find(pos, limit, found);
        ASSERT_EQ(std::vector<TLh5Match>(found, found + n), Nearest(text, pos, limit)) << "position " << pos;
    }
}

}  // namespace
}  // namespace presetup
