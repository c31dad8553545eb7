// The LH5 encoder's match finder: the sliding text and a dictionary tree of its last 8,192
// suffixes, which reports the longest earlier match for each new position.
//
// Needs: the codec byte input (GetInputByte / InputExhausted) to fill and refill the text.
// Guarantees: after InsertPosition (or AdvancePosition, which calls it) MatchLen is the length
// of the longest match (up to 256) between the suffix at Pos and the suffixes at the 8,191
// positions before it, or 1 when none shares its first two bytes; for a MatchLen of 2 or more,
// MatchPos is where such a suffix begins (1 to 8,191 bytes before Pos, in text positions).
// Bytes after the end of the source (spaces at first, then whatever a slide left behind) may
// take part in a match; the caller cuts MatchLen to Remaining before using it.
//
// The tree is a path-compressed trie: one leaf per position, one internal node per branching
// point. The children of the roots sit in a table indexed by their first two bytes; those of
// internal nodes are found by hashing (node, byte) into doubly linked bucket lists, where a
// bucket head also holds the parent of its first element, so most searches end at the head.
// All node numbers share one 16-bit space:
//   0              none (its links stay 0: the end of every bucket list)
//   1 .. 8191      internal nodes, from a free list
//   8192 + c       the root for first byte c; roots use only the arrays indexed up to 8447
//   8192 .. 16383  leaves: leaf q stands for text position q, or q - 8192 when q >= Pos,
//                  because the text slides down by 8192 without renumbering the leaves
//
// The object is large (about 400 KB); own it through a unique_ptr.
#pragma once

#include <cstdint>

#include "codecs/lh5.h"

namespace presetup {

class TLh5MatchFinder {
public:
    static constexpr int kTextSize = 2 * Lh5DictSize + Lh5MaxMatch;  // 16,640
    static constexpr int kRootBase = Lh5DictSize;                    // roots and leaves start here
    static constexpr int kNodeLimit = kRootBase + 256;               // internal nodes and roots: below
    static constexpr int kLeafLimit = 2 * Lh5DictSize;               // leaves: below
    // 32,768 buckets keep most of them empty or single; DictPrev, 16 bits, can name no more.
    static constexpr int kBucketBits = 15;
    static constexpr int kBucketBase = kLeafLimit;
    static constexpr int kNextSize = kBucketBase + (1 << kBucketBits);
    // DictPrev of a root's child: this plus the byte under which it hangs.
    static constexpr int kRootSlotTag = kNextSize;
    static constexpr uint16_t kMark = 0x8000;  // DictPosition: the position still has to be passed up

    explicit TLh5MatchFinder(TCodecRun& run) : run_(run) {}
    TLh5MatchFinder(const TLh5MatchFinder&) = delete;
    TLh5MatchFinder& operator=(const TLh5MatchFinder&) = delete;

    // Empties the tree.
    void InitDictionary();
    // First fill of the text from the input: up to 8,192 bytes at positions 8448 onwards, the
    // rest spaces. Sets Pos to 8448 and Remaining to the number of bytes read.
    void LoadWindow();
    // Inserts the suffix at Pos and reports its longest match. Starts from the previous match
    // (MatchPos, MatchLen as the caller left them) when that is at least 4 bytes long.
    void InsertPosition();
    // One step: Remaining and Pos move on, the text slides and refills at 16,384, the position
    // leaving the window is deleted and the new one inserted.
    void AdvancePosition() { Advance(1); }
    // The same as steps calls of AdvancePosition. REQUIRES: steps >= 1.
    void Advance(int steps);

    // The text, with a few bytes of slack behind it so that comparisons may read a word at a
    // time; the slack never takes part in a match.
    uint8_t TextBuf[kTextSize + 8] = {};
    uint16_t Pos = 0;
    uint16_t MatchPos = 0;
    uint16_t MatchLen = 0;
    int16_t Remaining = 0;

private:
    // Children of one node under different bytes fall into different buckets (the byte goes in
    // unmixed), so a search needs to tell apart only the parents sharing a bucket.
    static constexpr unsigned DictHash(unsigned q, unsigned c) {
        return kBucketBase + ((q * 0x9E3779B1u) >> (32 - kBucketBits) ^ c);
    }

    // The bucket links and the parent of one number sit side by side: a child search reads
    // both for every element it passes. In a bucket head, parent is that of the first element
    // (0 when the bucket is empty).
    struct TLink {
        uint16_t next = 0;
        uint16_t parent = 0;
    };
    // What internal nodes and roots hold besides their links.
    struct TNode {
        uint16_t position = 0;  // DictPosition
        uint8_t level = 0;      // DictLevel
        uint8_t children = 0;   // DictChildCount; 256 wraps to 0, but the count is tested
                                // only after a removal, when it is below 256 again
    };

    uint16_t& DictNext(int i) { return links_[i].next; }
    uint16_t& DictParent(int i) { return links_[i].parent; }
    uint16_t& DictPrev(int i) { return prev_[i]; }
    uint16_t& DictPosition(int i) { return nodes_[i].position; }
    uint8_t& DictLevel(int i) { return nodes_[i].level; }
    uint8_t& DictChildCount(int i) { return nodes_[i].children; }

    // The child of internal node q under byte c, 0 when none. REQUIRES: q < kRootBase.
    uint16_t FindChild(unsigned q, unsigned c);
    // REQUIRES: q < kRootBase; q has no child under c.
    void AddChild(unsigned q, unsigned c, unsigned r);
    uint16_t& RootChild(unsigned q, unsigned c) { return root_children_[(q - kRootBase) << 8 | c]; }
    // REQUIRES: q is a root without a child under c.
    void AddRootChild(unsigned q, unsigned c, unsigned r);
    void SplitNode(unsigned old, unsigned pos, unsigned matchPos, unsigned matchLen);
    // Removes the leaf numbered pos (Pos). REQUIRES: it is in the tree.
    void DeletePosition(unsigned pos);
    // InsertPosition on values held by the caller.
    void Insert(unsigned pos, unsigned& matchLen, unsigned& matchPos);
    // Takes node out of its bucket list or the root table.
    void Unlink(unsigned node);
    // Puts node into the bucket list or the root table in place of old, which leaves it.
    // REQUIRES: node gets old's parent (a head keeps the parent of its first element).
    void Replace(unsigned old, unsigned node);
    void Slide();

    TCodecRun& run_;
    uint16_t DictFreeNode = 0;
    TNode nodes_[kNodeLimit];
    TLink links_[kNextSize];
    uint16_t prev_[kLeafLimit] = {};
    uint16_t root_children_[256 * 256];
};

}  // namespace presetup
