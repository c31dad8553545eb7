// Huffman code construction for the LH5 encoder: code lengths of at most 16 bits from symbol
// counts, and the canonical codes for those lengths.
//
// Needs: nothing but its own arrays.
// Guarantees: BuildHuffmanTree gives every symbol that occurs a length of 1..16 and every other
// symbol 0; when two or more symbols occur, the sum of 2^(16 - length) is exactly 65,536, and
// the codes are the canonical ones (shorter first, then by symbol number), left-aligned in 16
// bits. Ties are broken deterministically (by heap order), so the same counts always give the
// same lengths: the output must be reproducible to the bit.
#pragma once

#include <cstdint>

#include "codecs/lh5.h"

namespace presetup {

class TLh5TreeBuilder {
public:
    TLh5TreeBuilder() = default;
    TLh5TreeBuilder(const TLh5TreeBuilder&) = delete;
    TLh5TreeBuilder& operator=(const TLh5TreeBuilder&) = delete;

    // Builds the code of an alphabet of n symbols. freq holds the n counts followed by room for
    // the n - 1 tree nodes, whose weights (16-bit sums) are written there. Returns the root: a
    // tree node (>= n), or, when fewer than two symbols occur, the only symbol (0 when none),
    // in which case every length is 0 and code[root] is 0.
    // REQUIRES: 2 <= n <= Lh5NumSymbols; freq has 2n - 1 entries, len and code n; the counts
    // sum to at most 65,535.
    int BuildHuffmanTree(int n, uint16_t* freq, uint8_t* len, uint16_t* code);

    // Children of the tree nodes of the last build (for tests of its shape).
    uint16_t LeftChild[2 * Lh5NumSymbols] = {};
    uint16_t RightChild[2 * Lh5NumSymbols] = {};
    // Leaves per code length 0..16 of the last build, after the length limit.
    uint16_t DepthCount[Lh5MaxCodeLength + 1] = {};

private:
    void SiftDown(int i);
    void CountDepths(int node);
    void LimitLengths(int root);
    void AssignCodes();

    int n_ = 0;
    uint16_t* freq_ = nullptr;
    uint8_t* len_ = nullptr;
    uint16_t* code_ = nullptr;
    uint16_t* leaf_order_ = nullptr;  // leaves as they left the heap, least frequent first
    int heap_size_ = 0;
    uint16_t heap_[Lh5NumSymbols + 1] = {};
    int TreeDepth = 0;
};

}  // namespace presetup
