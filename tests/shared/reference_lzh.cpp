/*
 * Compresses and expands LZH data: literals and matches of 3 to 60 bytes in a 4096-byte ring,
 * coded by an adaptive tree, with match positions in a fixed code. Encoder keeps past strings in
 * binary search trees, writes the best match at the current position and slides the window over
 * the bytes it covered. Decoder turns bits back into symbols and positions, which
 * ReferenceExpandLZH replays on a ring of its own. Both sides start from the same Tree and update
 * it after each symbol; an update missed or made too early puts them out of step.
 */
#include "tests/shared/reference_lzh.h"

#include <array>
#include <memory>

#include "codecs/codec_io.h"

namespace presetup::reference {

namespace {

constexpr unsigned kRing = 4096, kMaxMatch = 60;
// The symbols are 256 literals and the 58 match lengths 3 to 60, sent as length + 253. A binary
// tree with 314 leaves has 2 * 314 - 1 = 627 nodes, the root being the last.
constexpr int kSymbols = 314, kTree = 627, kRoot = 626;
constexpr unsigned kMaxFreq = 0x8000;

// The code of a position's upper 6 bits: canonical, lengths 3 (1 value), 4 (3), 5 (8), 6 (12),
// 7 (24), 8 (16). By the leading byte of the bits (decoding) and by the value (encoding).
struct PositionTables {
    std::array<uint8_t, 256> high{}, length{};
    std::array<uint8_t, 64> code{}, codeLength{};
    PositionTables() {
        const int counts[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        unsigned next = 0, upper = 0;
        // Codes of one length are consecutive, and the shift carries the counter on to the next
        // length. Upper 0 gets 000; next is then 1, doubled to 2, so upper 1 gets 0010. Padded to
        // 8 bits, that code covers the bytes 32 to 47, which map back to upper 1 and length 4. The
        // spans add up to 256, so every byte has an entry.
        for (int len = 3; len <= 8; ++len) {
            for (int n = 0; n < counts[len]; ++n, ++upper, ++next) {
                code[upper] = static_cast<uint8_t>(next);
                codeLength[upper] = static_cast<uint8_t>(len);
                const unsigned first = next << (8 - len), span = 1u << (8 - len);
                for (unsigned b = first; b < first + span; ++b) {
                    high[b] = static_cast<uint8_t>(upper);
                    length[b] = static_cast<uint8_t>(len);
                }
            }
            next <<= 1;
        }
    }
};
const PositionTables kPositions;

// The adaptive code tree: leaves are symbols, frequencies kept in order, a leaf's count raised
// after each use, the whole tree halved and rebuilt when the root reaches kMaxFreq.
class Tree {
public:
    Tree() {
        for (int s = 0; s < kSymbols; ++s) {
            freq_[s] = 1;
            child_[s] = static_cast<uint16_t>(kTree + s);
            parent_[kTree + s] = static_cast<uint16_t>(s);
        }
        // Pairs neighbours from the front: nodes 0 and 1 go under 314, 2 and 3 under 315, up to
        // the root. Counts never fall from one node to the next, an order Update relies on.
        for (int i = 0, j = kSymbols; j <= kRoot; ++j, i += 2) {
            freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            child_[j] = static_cast<uint16_t>(i);
            parent_[i] = parent_[i + 1] = static_cast<uint16_t>(j);
        }
        // Guard behind the root: real counts stay at 0x8000 or below, so the neighbour search in
        // Update stops here at the latest.
        freq_[kTree] = 0xFFFF;
        parent_[kRoot] = 0;
    }

    // The symbol the bits lead to from the root; next() gives one bit.
    template <typename NextBit>
    int Walk(NextBit next) const {
        unsigned k = child_[kRoot];
        while (k < kTree) k = child_[k + next()];
        return static_cast<int>(k - kTree);
    }

    // The code of s, root side first.
    std::vector<bool> CodeOf(int s) const {
        std::vector<bool> bits;
        // Sibling pairs start at even nodes, so the lowest bit of a node's index is the branch
        // that leads to it. The climb runs from leaf to root, hence the insertion at the front.
        for (unsigned k = parent_[kTree + s]; k != kRoot; k = parent_[k]) bits.insert(bits.begin(), (k & 1) != 0);
        return bits;
    }

    // Raises the count of the leaf of s and of its ancestors, keeping counts in order. A node that
    // outgrows its neighbour swaps places with the last node still below its new count: in the
    // fresh tree, the first use of symbol 0 moves its leaf from node 0 to node 313, the last with
    // count 1. The climb goes on from the new place and ends at 0, the root's parent mark.
    void Update(int s) {
        if (freq_[kRoot] == kMaxFreq) Rebuild();
        unsigned c = parent_[kTree + s];
        do {
            const unsigned k = freq_[c] + 1u;
            freq_[c] = static_cast<uint16_t>(k);
            if (k > freq_[c + 1]) {
                unsigned l = c + 1;
                while (k > freq_[l + 1]) ++l;
                freq_[c] = freq_[l];
                freq_[l] = static_cast<uint16_t>(k);
                const unsigned i = child_[c];
                parent_[i] = static_cast<uint16_t>(l);
                // The two children of an inner node share a parent, so both links follow the move;
                // a leaf has just one link.
                if (i < kTree) parent_[i + 1] = static_cast<uint16_t>(l);
                const unsigned j = child_[l];
                child_[l] = static_cast<uint16_t>(i);
                parent_[j] = static_cast<uint16_t>(c);
                if (j < kTree) parent_[j + 1] = static_cast<uint16_t>(c);
                child_[c] = static_cast<uint16_t>(j);
                c = l;
            }
            c = parent_[c];
        } while (c != 0);
    }

private:
    void Rebuild() {
        // Packs the leaves to the front in their present order; j never passes i, so no unread
        // node is overwritten. Rounding up keeps a count of 1 from dropping to 0.
        for (int i = 0, j = 0; i < kTree; ++i)
            if (child_[i] >= kTree) {
                freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
                child_[j] = child_[i];
                ++j;
            }
        for (int i = 0, j = kSymbols; j < kTree; ++j, i += 2) {
            const unsigned f = freq_[i] + freq_[i + 1];
            // The new inner node goes behind nodes of equal count. The search cannot run below its
            // own children, as f is at least freq_[i + 1].
            int k = j - 1;
            while (f < freq_[k]) --k;
            ++k;
            for (int m = j; m > k; --m) {
                freq_[m] = freq_[m - 1];
                child_[m] = child_[m - 1];
            }
            freq_[k] = static_cast<uint16_t>(f);
            child_[k] = static_cast<uint16_t>(i);
        }
        for (int i = 0; i < kTree; ++i) {
            const unsigned k = child_[i];
            parent_[k] = static_cast<uint16_t>(i);
            if (k < kTree) parent_[k + 1] = static_cast<uint16_t>(i);
        }
    }

    std::array<uint16_t, kTree + 1> freq_{};
    // A value below kTree is the first of two adjacent child nodes; from kTree up it is the leaf
    // of symbol value - kTree. parent_ is indexed by the same values.
    std::array<uint16_t, kTree> child_{};
    std::array<uint16_t, kTree + kSymbols> parent_{};
};

class Decoder {
public:
    explicit Decoder(TCodecRun& run) : run_(run) {}

    int ReadSymbol() {
        const int s = tree_.Walk([this] { return ReadBit(); });
        tree_.Update(s);
        return s;
    }

    // The first 8 bits hold the whole code and 8 - length of the lower six bits, so length - 2
    // more are needed. For 00100101 followed by 11, b = 37 gives upper 1 and length 4, so n = 2;
    // ((37 << 2) | 3) & 63 = 23, and the position is 64 + 23 = 87.
    int ReadPosition() {
        const unsigned b = ReadCodeBits(8);
        const unsigned n = kPositions.length[b] - 2u;
        const unsigned low = ((b << n) | ReadCodeBits(n)) & 63;
        return static_cast<int>(kPositions.high[b] * 64u + low);
    }

private:
    // Fetches one byte when 8 bits or fewer are held; tells whether the fetch came up empty.
    bool Refill(bool zeroWhenExhausted) {
        // With more than 8 bits held, another byte would not fit the 16-bit buffer, and 8 bits
        // cover the longest request. A new byte goes right below the held bits: with 3 held it is
        // shifted by 5.
        if (bits_ > 8) return false;
        uint8_t b = run_.GetInputByte();
        if (zeroWhenExhausted && run_.InputExhausted()) b = 0;
        buffer_ = static_cast<uint16_t>(buffer_ | (b << (8 - bits_)));
        bits_ += 8;
        return true;
    }
    unsigned ReadBit() {
        Refill(false);
        const unsigned bit = buffer_ >> 15;
        buffer_ = static_cast<uint16_t>(buffer_ << 1);
        --bits_;
        return bit;
    }
    unsigned ReadCodeBits(unsigned n) {
        Refill(true);
        const unsigned v = (buffer_ >> (16 - n)) & ((1u << n) - 1);
        buffer_ = static_cast<uint16_t>(buffer_ << n);
        bits_ -= static_cast<int>(n);
        return v;
    }

    TCodecRun& run_;
    Tree tree_;
    uint16_t buffer_ = 0;
    int bits_ = 0;
};

// The match finder: one binary search tree of 60-byte strings per bucket, named as the format
// names its arrays. Nodes 0..4095 are ring positions, kNoNode none, 4097..8192 the bucket heads.
class Encoder {
public:
    explicit Encoder(const std::vector<uint8_t>& source) : source_(source) {
        for (unsigned h = kFirstHead; h < kFirstHead + 4096; ++h) MatchRight[h] = kNoNode;
        MatchUp.fill(kNoNode);
    }

    // s is the slot the next input byte overwrites, r the start of the string to code, and len the
    // number of input bytes waiting from r on. Good for one call per Encoder, as the tree and
    // output are not reset.
    std::vector<uint8_t> Run() {
        unsigned s = 0, r = kRing - kMaxMatch;
        for (unsigned i = 0; i < r; ++i) RingBuf[i] = 0x20;
        unsigned len = 0;
        for (uint8_t c; len < kMaxMatch && Next(c); ++len) RingBuf[r + len] = c;
        if (len == 0) return out_;
        // Enters 60 strings that begin in the spaces, so input that opens with spaces can match at
        // once. The string at r goes in last, because each insertion overwrites the match result.
        for (unsigned i = 1; i <= kMaxMatch; ++i) InsertMatchNode(r - i);
        InsertMatchNode(r);
        do {
            // Near the end of the input, stale ring bytes follow the last len ones, and a match
            // must not cover them.
            if (LzhMatchLen > len) LzhMatchLen = len;
            if (LzhMatchLen <= 2) {
                LzhMatchLen = 1;
                WriteSymbol(RingBuf[r]);
            } else {
                WriteSymbol(static_cast<int>(LzhMatchLen + 253));
                WritePosition(LzhMatchPos);
            }
            const unsigned last = LzhMatchLen;
            unsigned i = 0;
            for (uint8_t c; i < last && Next(c); ++i) {
                // The string at s must leave its tree before its first byte changes, or it would
                // no longer fit the order there.
                DeleteMatchNode(s);
                RingBuf[s] = c;
                if (s < kMaxMatch - 1) RingBuf[s + kRing] = c;
                s = (s + 1) % kRing;
                r = (r + 1) % kRing;
                InsertMatchNode(r);
            }
            // With the input used up the window slides on without new bytes, and insertion stops
            // when nothing is left to code.
            for (; i < last; ++i) {
                DeleteMatchNode(s);
                s = (s + 1) % kRing;
                r = (r + 1) % kRing;
                if (--len > 0) InsertMatchNode(r);
            }
        } while (len > 0);
        if (pending_ > 0) out_.push_back(static_cast<uint8_t>(bits_ << (8 - pending_)));
        return out_;
    }

private:
    static constexpr unsigned kNoNode = kRing, kFirstHead = kRing + 1;

    bool Next(uint8_t& c) {
        if (taken_ == source_.size()) return false;
        c = source_[taken_++];
        return true;
    }

    // One of 16 groups times 256 first bytes. For 61 62 63 (hex), x is 1, so the head is 4097 +
    // 256 + 97 = 4450.
    unsigned HeadOf(unsigned r) const {
        const unsigned x = RingBuf[r + 1] ^ RingBuf[r + 2];
        return kFirstHead + ((x ^ (x >> 4)) & 15) * 256 + RingBuf[r];
    }

    // Common prefix of the strings at a and b, comparing from index known on, at most 60.
    unsigned Common(unsigned a, unsigned b, unsigned known) const {
        unsigned k = known;
        while (k < kMaxMatch && RingBuf[a + k] == RingBuf[b + k]) ++k;
        return k;
    }

    // The child slot of parent that holds node (a head's only slot is MatchRight).
    uint16_t& SlotOf(unsigned parent, unsigned node) {
        if (parent >= kFirstHead || MatchRight[parent] == node) return MatchRight[parent];
        return MatchLeft[parent];
    }

    // Walks down the bucket of r, notes the longest match and hangs r in the free slot it reaches.
    // k is the prefix r shares with the node last visited, KnownLen[q] the one q shares with its
    // parent; k starts at 1 because a bucket's strings have the same first byte.
    void InsertMatchNode(unsigned r) {
        MatchRight[r] = MatchLeft[r] = kNoNode;
        unsigned bestLen = 0, bestPos = LzhMatchPos;
        unsigned p = HeadOf(r), k = 1;
        bool right = true;
        for (;;) {
            const unsigned q = right ? MatchRight[p] : MatchLeft[p];
            if (q == kNoNode) {
                (right ? MatchRight[p] : MatchLeft[p]) = static_cast<uint16_t>(r);
                KnownLen[r] = static_cast<uint8_t>(k);
                MatchUp[r] = static_cast<uint16_t>(p);
                break;
            }
            const unsigned m = KnownLen[q];
            // If k equals m, only bytes from k on can tell r and q apart. If k is larger, q leaves
            // p where r still agrees with it: k = 7 and m = 4 give a common prefix of 4. If k is
            // smaller, q follows p past the byte where r turned off, so k and the direction both
            // stand.
            if (k == m) {
                k = Common(r, q, k);
                if (k < kMaxMatch) right = RingBuf[r + k] > RingBuf[q + k];
            } else if (k > m) {
                k = m;
                right = RingBuf[r + m] > RingBuf[q + m];
            }
            p = q;
            if (k <= 2 || k < bestLen) continue;
            // One less than the distance, across the ring's end too: r = 5 and q = 4090 give 11 -
            // 1 = 10.
            const unsigned d = ((r - q) % kRing) - 1;
            if (k == bestLen) {
                if (d < bestPos) bestPos = d;
                continue;
            }
            bestLen = k;
            bestPos = d;
            if (k < kMaxMatch) continue;
            // The same 60 bytes: r takes q's place.
            KnownLen[r] = KnownLen[q];
            // Equal strings share the same prefixes with parent and children, so the links and
            // KnownLen carry over. SlotOf needs MatchUp[q] intact; kNoNode then marks q as
            // removed, and a later DeleteMatchNode(q) returns at once.
            MatchUp[r] = MatchUp[q];
            MatchLeft[r] = MatchLeft[q];
            MatchRight[r] = MatchRight[q];
            MatchUp[MatchLeft[q]] = static_cast<uint16_t>(r);
            MatchUp[MatchRight[q]] = static_cast<uint16_t>(r);
            SlotOf(MatchUp[q], q) = static_cast<uint16_t>(r);
            MatchUp[q] = kNoNode;
            break;
        }
        LzhMatchPos = bestPos;
        LzhMatchLen = bestLen;
    }

    void MeasureKnownLen(unsigned Known, unsigned Parent, unsigned Node) {
        KnownLen[Node] = static_cast<uint8_t>(Parent >= kRing ? 1 : Common(Parent, Node, Known));
    }

    // Node moves up to the parent of OldParent. If the old parent shares 5 bytes with the new one
    // and 9 with Node, Node shares exactly 5 with the new one; if it shared only 3 with Node, 3
    // stands. Equal values may hide a longer prefix, so those are compared.
    void AdjustKnownLen(unsigned NewParent, unsigned OldParent, unsigned Node) {
        if (KnownLen[Node] == KnownLen[OldParent])
            MeasureKnownLen(KnownLen[OldParent], NewParent, Node);
        else if (KnownLen[Node] > KnownLen[OldParent])
            KnownLen[Node] = KnownLen[OldParent];
    }

    void DeleteMatchNode(unsigned p) {
        if (MatchUp[p] == kNoNode) return;
        unsigned q;
        if (MatchRight[p] == kNoNode) {
            q = MatchLeft[p];
            if (q != kNoNode) AdjustKnownLen(MatchUp[p], p, q);
        } else if (MatchLeft[p] == kNoNode) {
            q = MatchRight[p];
            AdjustKnownLen(MatchUp[p], p, q);
        } else {
            // With two children, p is replaced by the largest string of its left subtree, which
            // keeps the order on both sides. If that node lies deeper, its left child first moves
            // into its place.
            q = MatchLeft[p];
            if (MatchRight[q] != kNoNode) {
                while (MatchRight[q] != kNoNode) q = MatchRight[q];
                if (MatchLeft[q] != kNoNode) AdjustKnownLen(MatchUp[q], q, MatchLeft[q]);
                MeasureKnownLen(1, q, MatchLeft[p]);
                MatchRight[MatchUp[q]] = MatchLeft[q];
                MatchUp[MatchLeft[q]] = MatchUp[q];
                MatchLeft[q] = MatchLeft[p];
                MatchUp[MatchLeft[p]] = static_cast<uint16_t>(q);
            }
            // These pairs are newly joined, and only the bucket's common first byte is certain, so
            // they are measured from 1.
            MeasureKnownLen(1, MatchUp[p], q);
            MeasureKnownLen(1, q, MatchRight[p]);
            MatchRight[q] = MatchRight[p];
            MatchUp[MatchRight[p]] = static_cast<uint16_t>(q);
        }
        MatchUp[q] = MatchUp[p];
        SlotOf(MatchUp[p], p) = static_cast<uint16_t>(q);
        MatchUp[p] = kNoNode;
    }

    // Bits most significant first, whole bytes out as they fill.
    void PutBit(bool bit) {
        bits_ = (bits_ << 1) | (bit ? 1u : 0u);
        if (++pending_ == 8) {
            out_.push_back(static_cast<uint8_t>(bits_));
            bits_ = 0;
            pending_ = 0;
        }
    }
    void PutBits(unsigned value, unsigned n) {
        while (n > 0) PutBit((value >> --n) & 1);
    }
    // The code is taken before the update, since the decoder also walks the tree as it was before
    // this symbol.
    void WriteSymbol(int s) {
        for (bool bit : tree_.CodeOf(s)) PutBit(bit);
        tree_.Update(s);
    }
    // The reverse of ReadPosition: 87 is upper 1 and lower 23, written as 0010 and 010111.
    void WritePosition(unsigned p) {
        PutBits(kPositions.code[p >> 6], kPositions.codeLength[p >> 6]);
        PutBits(p & 63, 6);
    }

    const std::vector<uint8_t>& source_;
    size_t taken_ = 0;
    Tree tree_;
    std::array<uint8_t, kRing + kMaxMatch - 1> RingBuf{};  // positions 0..58 mirrored behind the ring
    std::array<uint16_t, kRing + 1 + 4096> MatchRight{};
    std::array<uint16_t, kRing> MatchLeft{};
    std::array<uint16_t, kRing + 1> MatchUp{};  // [kNoNode] takes the stores made for "none"
    std::array<uint8_t, kRing> KnownLen{};
    unsigned LzhMatchLen = 0, LzhMatchPos = 0;
    unsigned bits_ = 0, pending_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace

// The size is checked between symbols, so a match is copied whole and may run up to 59 bytes past
// ExpectedSize. Zero returns before any input is read.
bool ReferenceExpandLZH(TCodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize == 0) return true;
    auto decoder = std::make_unique<Decoder>(run);
    std::array<uint8_t, kRing> ring;
    std::array<bool, kRing> written;
    ring.fill(0x20);
    written.fill(true);
    for (unsigned i = kRing - kMaxMatch; i < kRing; ++i) written[i] = false;
    unsigned r = kRing - kMaxMatch;
    bool comparable = true;
    for (int32_t count = 0; count < ExpectedSize;) {
        const int s = decoder->ReadSymbol();
        if (s < 256) {
            run.PutOutputByte(static_cast<uint8_t>(s));
            ring[r] = static_cast<uint8_t>(s);
            written[r] = true;
            r = (r + 1) & (kRing - 1);
            ++count;
            continue;
        }
        const unsigned p = static_cast<unsigned>(decoder->ReadPosition());
        const unsigned from = (r - p - 1) & (kRing - 1);
        // Copied byte by byte because a match may overlap its own output: p = 0 repeats the last
        // byte, and slots filled earlier in the same match count as written.
        for (int k = 0; k < s - 253; ++k) {
            const unsigned at = (from + k) & (kRing - 1);
            comparable = comparable && written[at];
            const uint8_t b = ring[at];
            run.PutOutputByte(b);
            ring[r] = b;
            written[r] = true;
            r = (r + 1) & (kRing - 1);
            ++count;
        }
    }
    return comparable;
}

std::vector<uint8_t> ReferenceCompressLZH(const std::vector<uint8_t>& source) {
    return std::make_unique<Encoder>(source)->Run();
}

}  // namespace presetup::reference
