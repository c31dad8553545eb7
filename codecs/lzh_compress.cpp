// The LZH encoder: a match finder over 4096 binary search trees of 60-byte strings, and the
// adaptive code of codecs/lzh_tree.h for literals and lengths.
//
// The trees are chosen by the first byte and a 4-bit hash of the next two, so all strings
// that share three bytes meet in one tree and the longest match always lies on the search
// path. Every node remembers how many leading bytes it shares with its parent (KnownLen);
// a search uses that to pass nodes without comparing, and to start comparing at the first
// byte not yet known. Which match wins a tie (the most recent string on the path), when a
// node is replaced, and the exact order of insertions and deletions all shape the output,
// which is fixed bit for bit (other -lh1- encoders, such as jLHA's, choose differently and
// are equally valid streams); so the finder computes the values of the plain step-by-step
// search, only faster, and is never "improved".
#include <bit>
#include <cstring>
#include <memory>

#include "codecs/codec_io.h"
#include "codecs/lzh.h"
#include "codecs/lzh_tree.h"
#include "codecs/word_ops.h"

namespace presetup {

using namespace lzh;

namespace {

constexpr unsigned NoNode = RingSize;         // 4096
constexpr unsigned FirstBucket = NoNode + 1;  // heads 4097..8192
constexpr unsigned MirrorSize = MaxMatch - 1;

// One node per ring position. The spare byte pads the node to 8 bytes, so a search step
// touches one place for the children and the known length.
struct TMatchNode {
    uint16_t Child[2];  // [0] the smaller string's subtree, [1] the greater's
    uint16_t Up;        // parent: a node, a bucket head, or NoNode when not in a tree
    uint8_t KnownLen;   // bytes shared with the parent, 1..60
    uint8_t Spare;
};

constexpr unsigned Smaller = 0;
constexpr unsigned Greater = 1;

struct TCompressStorage {
    TLzhCodeTree Tree;
    // The ring, its first 59 bytes mirrored behind it so that every string is contiguous,
    // and 8 spare bytes for the word-wise comparisons. Value-initialised: positions never
    // stored read as 0.
    uint8_t RingBuf[RingSize + MirrorSize + 8];
    TMatchNode Nodes[RingSize + 1];  // [NoNode] takes the stores made for "none"
    uint16_t Heads[4096];            // each bucket's top node
};

class TLzhEncoder {
public:
    TLzhEncoder(TCodecRun& run, TCompressStorage& st) : run_(run), st_(st), ring_(st.RingBuf) {}

    void Run();

private:
    void InitMatchTree();
    // FindMatch = false only inserts: the caller will not use the match, and the tree comes
    // out the same either way.
    template <bool FindMatch = true>
    void InsertMatchNode(unsigned r);
    void DeleteMatchNode(unsigned p);

    // An insertion as a cursor that goes down the tree a node at a time: r the string's
    // position, q the node it is at, k the bytes the string shares with the node passed
    // before q, side the way on. So two insertions into different trees can go side by side.
    struct TInsertCursor {
        unsigned r, q, k, side;
    };
    // The tree of the string at r: its first byte and a 4-bit hash of the next two.
    unsigned BucketOf(unsigned r) const {
        const uint8_t* const key = ring_ + r;
        const unsigned x = key[1] ^ key[2];
        return ((x ^ (x >> 4)) & 15) * 256 + key[0];
    }
    // Starts r down the tree of bucket; true when the tree was empty and r is now its top.
    bool StartInsert(TInsertCursor& c, unsigned r, unsigned bucket);
    // Makes c.k the string's exact common prefix with c.q, and c.side the way on from c.q.
    void CompareWithNode(TInsertCursor& c) const;
    // After CompareWithNode: puts r in q's place (the same 60 bytes) or below q (no child on
    // that side) and returns true, or moves the cursor down to that child.
    bool PlaceOrDescend(TInsertCursor& c);
    void InsertTwo(unsigned ra, unsigned bucketA, unsigned rb, unsigned bucketB);
    void MeasureKnownLen(unsigned Known, unsigned Parent, unsigned Node);
    void AdjustKnownLen(unsigned NewParent, unsigned OldParent, unsigned Node);
    unsigned CommonPrefix(unsigned a, unsigned b, unsigned known) const;
    // The slot of parent that holds node: a bucket's top, or the child on node's side.
    uint16_t& SlotOf(unsigned parent, unsigned node) {
        if (parent >= FirstBucket) return st_.Heads[parent - FirstBucket];
        TMatchNode& up = st_.Nodes[parent];
        return up.Child[up.Child[Greater] == node ? Greater : Smaller];
    }

    // Bits, most significant first; whole bytes go out as soon as they are complete.
    void WriteCodeBits(unsigned n, uint64_t code) {  // code left-aligned in 64 bits, n <= 56
        OutBits |= code >> OutBitCount;
        OutBitCount += n;
        while (OutBitCount >= 8) {
            run_.PutOutputByte(static_cast<uint8_t>(OutBits >> 56));
            OutBits <<= 8;
            OutBitCount -= 8;
        }
    }
    void WriteSymbol(unsigned s);
    void WritePosition(unsigned p);
    void FlushCodeBits() {
        if (OutBitCount > 0) run_.PutOutputByte(static_cast<uint8_t>(OutBits >> 56));
    }

    TCodecRun& run_;
    TCompressStorage& st_;
    uint8_t* const ring_;
    uint64_t OutBits = 0;      // pending bits from bit 63 down (wider than 16: fewer stores)
    unsigned OutBitCount = 0;  // 0..7 between calls
    unsigned LzhMatchLen = 0;
    unsigned LzhMatchPos = 0;
};

void TLzhEncoder::InitMatchTree() {
    for (uint16_t& head : st_.Heads) head = NoNode;
    for (TMatchNode& node : st_.Nodes) node.Up = NoNode;
}

// Length of the common prefix of the strings at a and b, at most 60.
// REQUIRES: their first `known` bytes are equal.
unsigned TLzhEncoder::CommonPrefix(unsigned a, unsigned b, unsigned known) const {
    PRESETUP_REQUIRES(known <= MaxMatch && std::memcmp(ring_ + a, ring_ + b, known) == 0);
    return CommonLength(ring_ + a, ring_ + b, known, MaxMatch);
}

[[gnu::always_inline]] inline bool TLzhEncoder::StartInsert(TInsertCursor& c, unsigned r, unsigned bucket) {
    TMatchNode& self = st_.Nodes[r];
    self.Child[Smaller] = self.Child[Greater] = NoNode;
    const unsigned top = st_.Heads[bucket];
    if (top == NoNode) {
        st_.Heads[bucket] = static_cast<uint16_t>(r);
        self.KnownLen = 1;
        self.Up = static_cast<uint16_t>(FirstBucket + bucket);
        return true;
    }
    c = {r, top, 1, Greater};  // the bucket gives the first byte
    return false;
}

// q shares m = KnownLen bytes with its parent, the string k. If k == m, the string and q agree
// as far as both agree with the parent: compare from there. If k < m, q agrees with the parent
// beyond where the string leaves it, so the string leaves q right there, at k, the same way as
// it left the parent; if k > m, q leaves the parent before the string does, so the string
// leaves q at m. Below min(k, m) the string, q and the parent all agree, and if k != m the
// string and q differ right at min(k, m): in every case the answer is the first difference of
// the string and q from min(k, m) on, which needs no branch on how k and m compare.
[[gnu::always_inline]] inline void TLzhEncoder::CompareWithNode(TInsertCursor& c) const {
    const uint8_t* const key = ring_ + c.r;
    const unsigned q = c.q;
    const unsigned m = st_.Nodes[q].KnownLen;
    const unsigned from = c.k < m ? c.k : m;
    uint64_t u, v;
    std::memcpy(&u, key + from, 8);
    std::memcpy(&v, ring_ + q + from, 8);
    if (const uint64_t diff = u ^ v) [[likely]] {
        const unsigned at = static_cast<unsigned>(std::countr_zero(diff)) & ~7u;
        const unsigned k = from + at / 8;
        const unsigned side = ((u >> at) & 0xFF) >= ((v >> at) & 0xFF) ? Greater : Smaller;
        c.side = k < MaxMatch ? side : c.side;
        c.k = k < MaxMatch ? k : MaxMatch;
    } else {
        c.k = from + 8 < MaxMatch ? CommonPrefix(c.r, q, from + 8) : MaxMatch;
        if (c.k < MaxMatch) c.side = key[c.k] >= ring_[q + c.k] ? Greater : Smaller;
    }
}

[[gnu::always_inline]] inline bool TLzhEncoder::PlaceOrDescend(TInsertCursor& c) {
    TMatchNode* const nodes = st_.Nodes;
    TMatchNode& self = nodes[c.r];
    const unsigned q = c.q;
    if (c.k == static_cast<unsigned>(MaxMatch)) [[unlikely]] {
        // The same 60 bytes: r takes q's place, so no tree ever holds two equal strings.
        TMatchNode& old = nodes[q];
        self = old;
        nodes[old.Child[Smaller]].Up = static_cast<uint16_t>(c.r);
        nodes[old.Child[Greater]].Up = static_cast<uint16_t>(c.r);
        SlotOf(old.Up, q) = static_cast<uint16_t>(c.r);
        old.Up = NoNode;
        return true;
    }
    const unsigned next = nodes[q].Child[c.side];
    if (next == NoNode) {
        nodes[q].Child[c.side] = static_cast<uint16_t>(c.r);
        self.KnownLen = static_cast<uint8_t>(c.k);
        self.Up = static_cast<uint16_t>(q);
        return true;
    }
    c.q = next;
    return false;
}

template <bool FindMatch>
[[gnu::always_inline]] inline void TLzhEncoder::InsertMatchNode(unsigned r) {
    TInsertCursor c;
    if (StartInsert(c, r, BucketOf(r))) {
        if constexpr (FindMatch) LzhMatchLen = 0;
        return;
    }
    unsigned bestLen = 0;
    unsigned bestPos = LzhMatchPos;
    do {
        CompareWithNode(c);
        if constexpr (FindMatch) {
            // Longest wins; among equals the smallest position code, the most recent string.
            const unsigned d = ((r - c.q) & RingMask) - 1;
            const bool better =
                c.k > static_cast<unsigned>(MatchThreshold) && (c.k > bestLen || (c.k == bestLen && d < bestPos));
            bestLen = better ? c.k : bestLen;
            bestPos = better ? d : bestPos;
        }
    } while (!PlaceOrDescend(c));
    if constexpr (FindMatch) {
        LzhMatchPos = bestPos;
        LzhMatchLen = bestLen;
    }
}

// REQUIRES: bucketA != bucketB, so that neither insertion can see the other's tree.
void TLzhEncoder::InsertTwo(unsigned ra, unsigned bucketA, unsigned rb, unsigned bucketB) {
    PRESETUP_REQUIRES(bucketA != bucketB);
    TInsertCursor a, b;
    bool doneA = StartInsert(a, ra, bucketA);
    bool doneB = StartInsert(b, rb, bucketB);
    while (!doneA && !doneB) {
        CompareWithNode(a);
        doneA = PlaceOrDescend(a);
        CompareWithNode(b);
        doneB = PlaceOrDescend(b);
    }
    while (!doneA) {
        CompareWithNode(a);
        doneA = PlaceOrDescend(a);
    }
    while (!doneB) {
        CompareWithNode(b);
        doneB = PlaceOrDescend(b);
    }
}

void TLzhEncoder::MeasureKnownLen(unsigned Known, unsigned Parent, unsigned Node) {
    st_.Nodes[Node].KnownLen = static_cast<uint8_t>(Parent >= NoNode ? 1u : CommonPrefix(Parent, Node, Known));
}

// Node moves up from OldParent to OldParent's parent NewParent.
void TLzhEncoder::AdjustKnownLen(unsigned NewParent, unsigned OldParent, unsigned Node) {
    const unsigned mine = st_.Nodes[Node].KnownLen;
    const unsigned theirs = st_.Nodes[OldParent].KnownLen;
    if (mine == theirs)
        MeasureKnownLen(theirs, NewParent, Node);
    else if (mine > theirs)
        st_.Nodes[Node].KnownLen = static_cast<uint8_t>(theirs);
}

// Plain binary-search-tree deletion; a node with two children is replaced by its predecessor.
[[gnu::always_inline]] inline void TLzhEncoder::DeleteMatchNode(unsigned p) {
    TMatchNode* const nodes = st_.Nodes;
    TMatchNode& gone = nodes[p];
    if (gone.Up == NoNode) return;
    unsigned q;
    if (gone.Child[Greater] == NoNode) {
        q = gone.Child[Smaller];
        if (q != NoNode) AdjustKnownLen(gone.Up, p, q);
    } else if (gone.Child[Smaller] == NoNode) {
        q = gone.Child[Greater];
        AdjustKnownLen(gone.Up, p, q);
    } else {
        q = gone.Child[Smaller];
        if (nodes[q].Child[Greater] != NoNode) {
            do q = nodes[q].Child[Greater];
            while (nodes[q].Child[Greater] != NoNode);
            TMatchNode& pred = nodes[q];
            if (pred.Child[Smaller] != NoNode) AdjustKnownLen(pred.Up, q, pred.Child[Smaller]);
            MeasureKnownLen(1, q, gone.Child[Smaller]);
            nodes[pred.Up].Child[Greater] = pred.Child[Smaller];
            nodes[pred.Child[Smaller]].Up = pred.Up;
            pred.Child[Smaller] = gone.Child[Smaller];
            nodes[gone.Child[Smaller]].Up = static_cast<uint16_t>(q);
        }
        MeasureKnownLen(1, gone.Up, q);
        MeasureKnownLen(1, q, gone.Child[Greater]);
        nodes[q].Child[Greater] = gone.Child[Greater];
        nodes[gone.Child[Greater]].Up = static_cast<uint16_t>(q);
    }
    nodes[q].Up = gone.Up;
    SlotOf(gone.Up, p) = static_cast<uint16_t>(q);
    gone.Up = NoNode;
}

[[gnu::always_inline]] inline void TLzhEncoder::WriteSymbol(unsigned s) {
    const uint64_t marked = st_.Tree.CodeThenUpdate(s);
    const unsigned n = 63 - static_cast<unsigned>(std::countr_zero(marked));
    WriteCodeBits(n, marked & (marked - 1));  // the marker cleared; codes stay far below 56 bits
}

void TLzhEncoder::WritePosition(unsigned p) {
    const unsigned upper = p >> 6;
    const unsigned len = PosTables.PosCodeLen[upper];
    WriteCodeBits(len + 6, (static_cast<uint64_t>(PosTables.PosCode[upper]) << 56) |
                               (static_cast<uint64_t>(p & 63) << (58 - len)));
}

void TLzhEncoder::Run() {
    st_.Tree.InitCodeTree();
    InitMatchTree();
    unsigned s = 0;
    unsigned r = RingStart;
    std::memset(ring_, ' ', RingStart);

    // Once a read has reported the end, no further byte is taken: after a cancelled refill
    // the buffer still holds bytes, and taking them (uncoded) would put them into the input
    // checksum, giving an entry whose checksum never matches its stream.
    bool sourceEnded = false;
    unsigned len = 0;
    while (len < static_cast<unsigned>(MaxMatch)) {
        const uint8_t c = run_.GetInputByte();
        if (run_.InputExhausted()) {
            sourceEnded = true;
            break;
        }
        ring_[RingStart + len] = c;
        ++len;
    }
    if (len == 0) return;  // an empty source makes an empty stream, not even padding

    // The strings of the 60 spaces before r run into the look-ahead.
    for (unsigned i = 1; i <= static_cast<unsigned>(MaxMatch); ++i) InsertMatchNode<false>(r - i);
    InsertMatchNode(r);

    do {
        if (LzhMatchLen > len) LzhMatchLen = len;
        if (LzhMatchLen <= static_cast<unsigned>(MatchThreshold)) {
            LzhMatchLen = 1;
            WriteSymbol(ring_[r]);
        } else {
            WriteSymbol(LzhMatchLen + (256 - MatchThreshold - 1));
            WritePosition(LzhMatchPos);
        }
        const unsigned last = LzhMatchLen;
        // The bytes of a match come straight from the input buffer when it holds them all,
        // exactly as that many single reads would deliver them (no refill among them). For
        // the one byte after a literal the check would cost more than it saves.
        const uint8_t* ahead = last > 1 && !sourceEnded && run_.InputBuffered() >= static_cast<int32_t>(last)
                                   ? run_.TakeInput(static_cast<int32_t>(last))
                                   : nullptr;
        const auto nextByte = [&](uint8_t& c) {
            if (ahead) {
                c = *ahead++;
                return true;
            }
            c = run_.GetInputByte();
            if (run_.InputExhausted()) [[unlikely]] {
                sourceEnded = true;
                return false;
            }
            return true;
        };
        unsigned i = 0;
        for (; i < last && !sourceEnded; ++i) {
            uint8_t c;
            if (!nextByte(c)) break;
            DeleteMatchNode(s);
            ring_[s] = c;
            if (s < MirrorSize) ring_[s + RingSize] = c;
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
            if (i + 2 < last) {
                // Two insertions whose matches are not used, r and r + 1, run side by side
                // when they go into different trees and the deletion of s (which the second
                // must follow) is in yet another tree than the first; nothing else they
                // touch is shared: the byte stored at s lies beyond every string in the trees.
                uint8_t c2;
                if (!nextByte(c2)) {
                    InsertMatchNode<false>(r);
                    ++i;
                    break;
                }
                const unsigned r2 = (r + 1) & RingMask;
                const unsigned bucket1 = BucketOf(r);
                const bool sInTree = st_.Nodes[s].Up != NoNode;
                const bool apart = bucket1 != BucketOf(r2) && !(sInTree && BucketOf(s) == bucket1);
                if (!apart) InsertMatchNode<false>(r);
                DeleteMatchNode(s);
                ring_[s] = c2;
                if (s < MirrorSize) ring_[s + RingSize] = c2;
                s = (s + 1) & RingMask;
                if (apart)
                    InsertTwo(r, bucket1, r2, BucketOf(r2));
                else
                    InsertMatchNode<false>(r2);
                r = r2;
                ++i;
                continue;
            }
            // Only the last insertion before the next symbol has its match used: if the
            // source ends sooner, the loop below inserts (and finds) again, or nothing more
            // is coded.
            if (i + 1 < last)
                InsertMatchNode<false>(r);
            else
                InsertMatchNode(r);
        }
        // The source is used up: count the look-ahead down.
        for (; i < last; ++i) {
            DeleteMatchNode(s);
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
            if (--len > 0) InsertMatchNode(r);
        }
    } while (len > 0);
    FlushCodeBits();
}

}  // namespace

void CompressLZH(TCodecRun& run) {
    auto storage = std::make_unique<TCompressStorage>();
    TLzhEncoder(run, *storage).Run();
}

}  // namespace presetup
