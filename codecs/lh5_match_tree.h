// The match finder of the LH5 encoder that chooses its parse by cost: for one position, every
// length at which a nearer match ends, each with the nearest match that reaches it.
//
// A binary tree per hash of the first three bytes orders the window's last 8,191 suffixes;
// each new position becomes its bucket's root and the walk down meets the earlier suffixes
// nearest first, so the first one that reaches a new length is the nearest of that length.
// Positions are those of the stream (0 for its first byte); the caller holds the bytes and
// tells where they are with SetText.
//
// Needs: nothing but its own arrays. Guarantees: Find reports matches of 3 to limit bytes at
// distances of 1 to 8,191, lengths strictly rising; the same bytes always give the same
// matches. Walks stop after kDepth nodes, which bounds the time per position.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/lh5.h"

namespace presetup {

// One match: length and distance, the distance in the low 16 bits.
using TLh5Match = uint32_t;
inline int MatchLength(TLh5Match m) { return static_cast<int>(m >> 16); }
inline int MatchDistance(TLh5Match m) { return static_cast<int>(m & 0xFFFF); }

class TLh5MatchTree {
public:
    static constexpr int kMaxDistance = Lh5DictSize - 1;
    static constexpr int kDepth = 48;
    // Find writes at most this many matches.
    static constexpr int kMaxMatches = kDepth;

    TLh5MatchTree();

    // The byte at stream position p is at text[p - base] for every position passed from now
    // on and the 8,191 before it; 8 bytes behind the last one passed may be read.
    void SetText(const uint8_t* text, int32_t base) {
        text_ = text;
        base_ = base;
    }
    // Inserts position pos and writes its matches to out, returning their count. limit: the
    // bytes from pos on that a match may take, at most 256. REQUIRES: positions passed in
    // order, each once (Find or Skip), limit >= 3.
    int Find(int32_t pos, int limit, TLh5Match* out) { return Walk<true>(pos, limit, out); }
    // Inserts position pos without reporting matches.
    void Skip(int32_t pos, int limit) { Walk<false>(pos, limit, nullptr); }

private:
    static constexpr int kHashBits = 16;
    static constexpr int32_t kNone = INT32_MIN / 2;

    template <bool Report>
    int Walk(int32_t pos, int limit, TLh5Match* out);

    const uint8_t* text_ = nullptr;
    int32_t base_ = 0;
    std::vector<int32_t> head_;  // per hash: the latest position
    std::vector<int32_t> son_;   // per position mod 8,192: the smaller and the larger subtree
};

}  // namespace presetup
