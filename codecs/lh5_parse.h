// The parse of the LH5 encoder that chooses by cost: the matches of a stretch of text, the
// cheapest way through it under a model of bits per symbol, and where blocks should end.
//
// The model prices each literal and length symbol and each distance slot (its code and its
// extra bits) as the entropy of the counts of an earlier parse, so that parsing again with the
// model of the last parse moves towards the codes that the block's own Huffman codes give.
//
// Needs: the match tree (codecs/lh5_match_tree.h). Guarantees: the steps of a parse cover the
// stretch exactly, every match within it and within the window; the same text, matches and
// model always give the same steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/lh5.h"
#include "codecs/lh5_match_tree.h"

namespace presetup {

// One step of a parse: a literal (Length 1, Distance 0) or a match of Length bytes from
// Distance bytes back.
struct TLh5Step {
    uint16_t Length;
    uint16_t Distance;
};

// Symbol and distance-slot counts of steps.
struct TLh5Counts {
    uint32_t Symbol[Lh5NumSymbols];
    uint32_t Slot[Lh5NumDistSlots];

    TLh5Counts() { Clear(); }
    void Clear();
    // Counts the steps; text holds the bytes they cover, from the first step's.
    void Add(const TLh5Step* steps, size_t n, const uint8_t* text);
};

// Bits per symbol and per distance slot, the slot's extra bits included.
struct TLh5CostModel {
    float Symbol[Lh5NumSymbols];
    float Slot[Lh5NumDistSlots];

    void FromCounts(const TLh5Counts& counts);
};

class TLh5Parser {
public:
    // Below this length a match is reported with the shorter ones the position has; from it
    // on only the match itself, and the positions it covers get no matches of their own.
    static constexpr int kNiceLength = 128;
    // Matches kept per position at most.
    static constexpr int kMaxKept = 16;

    // Finds the matches of positions first .. first + n - 1 of the stream, whose bytes are in
    // text from position first on, of which available may be read. REQUIRES: the tree's text
    // holds them; available >= n.
    void CollectMatches(TLh5MatchTree& tree, int32_t first, int n, int available);

    // The longest match at each position, or a literal. Positions are those given to
    // CollectMatches, counted from its first; the steps are appended to out.
    void ParseGreedy(int begin, int end, std::vector<TLh5Step>& out) const;
    // The cheapest parse of begin .. end - 1 under model, appended to out.
    void ParseOptimal(const uint8_t* text, int begin, int end, const TLh5CostModel& model, std::vector<TLh5Step>& out);

private:
    std::vector<TLh5Match> matches_;
    std::vector<uint32_t> start_;  // matches of position i: start_[i] .. start_[i + 1] - 1
    std::vector<float> cost_;      // the cheapest way to each position
    std::vector<TLh5Step> last_;   // the step that ends it
};

// The exact bits of a block of these counts, its tables included.
using TLh5BlockBits = std::function<int64_t(const TLh5Counts& counts)>;

// Step counts at which blocks end: a block is halved, while the halves are smaller than the
// whole, at the cut where exactBits says they are smallest among the four cuts an estimate
// from the codes' entropy finds best; a block that would pass 65,535 steps is cut in its
// middle half where that estimate finds best. Then each end between two blocks moves, by the
// same search, to where the pair is smallest, or goes where one block is smaller; last it moves
// by single steps. The last entry is steps.size().
// REQUIRES: steps not empty; text holds their bytes.
std::vector<size_t> SplitBlocks(const std::vector<TLh5Step>& steps, const uint8_t* text,
                                const TLh5BlockBits& exactBits);

}  // namespace presetup
