// The LZH encoder: a match finder over 4096 binary search trees of 60-byte strings, and the
// adaptive code of codecs/lzh_tree.h for literals and lengths.
//
// The trees are chosen by the first byte and a 4-bit hash of the next two, so all strings
// that share three bytes meet in one tree and the longest match always lies on the search
// path. Every node remembers how many leading bytes it shares with its parent (KnownLen);
// a search uses that to pass nodes without comparing, and to start comparing at the first
// byte not yet known. Which match wins a tie (the most recent string on the path), when a
// node is replaced, and the exact order of insertions and deletions all shape the output,
// which must be the same bit for bit as every other encoder of this format; the finder is
// therefore not "improved" beyond computing the same values faster.
#include <bit>
#include <cstring>
#include <memory>

#include "archive/codec_io.h"
#include "codecs/lzh.h"
#include "codecs/lzh_tree.h"

namespace presetup {

using namespace lzh;

namespace {

constexpr unsigned NoNode = RingSize;        // 4096
constexpr unsigned FirstBucket = NoNode + 1;  // heads 4097..8192
constexpr unsigned MirrorSize = MaxMatch - 1;

struct TCompressStorage {
    TLzhCodeTree Tree;
    // The ring, its first 59 bytes mirrored behind it so that every string is contiguous,
    // and 8 spare bytes for the word-wise comparisons. Value-initialised: positions never
    // stored read as 0.
    uint8_t RingBuf[RingSize + MirrorSize + 8];
    uint16_t MatchRight[FirstBucket + 4096];  // nodes: greater child; heads: top node
    uint16_t MatchLeft[RingSize];             // smaller child
    uint16_t MatchUp[RingSize + 1];           // parent; slot NoNode takes stores for "none"
    uint8_t KnownLen[RingSize];               // bytes shared with the parent, 1..60
};

class TLzhEncoder {
public:
    TLzhEncoder(CodecRun& run, TCompressStorage& st) : run_(run), st_(st), ring_(st.RingBuf) {}

    void Run();

private:
    void InitMatchTree();
    void InsertMatchNode(unsigned r);
    void DeleteMatchNode(unsigned p);
    void MeasureKnownLen(unsigned Known, unsigned Parent, unsigned Node);
    void AdjustKnownLen(unsigned NewParent, unsigned OldParent, unsigned Node);
    unsigned CommonPrefix(unsigned a, unsigned b, unsigned known) const;

    // Bits, most significant first; whole bytes go out as soon as they are complete.
    void WriteCodeBits(unsigned n, uint32_t code) {  // code left-aligned in 32 bits, n <= 24
        out_bits_ |= code >> out_count_;
        out_count_ += n;
        while (out_count_ >= 8) {
            run_.PutOutputByte(static_cast<uint8_t>(out_bits_ >> 24));
            out_bits_ <<= 8;
            out_count_ -= 8;
        }
    }
    void WriteSymbol(unsigned s);
    void WritePosition(unsigned p);
    void FlushCodeBits() {
        if (out_count_ > 0) run_.PutOutputByte(static_cast<uint8_t>(out_bits_ >> 24));
    }

    CodecRun& run_;
    TCompressStorage& st_;
    uint8_t* const ring_;
    uint32_t out_bits_ = 0;
    unsigned out_count_ = 0;
    unsigned LzhMatchLen = 0;
    unsigned LzhMatchPos = 0;
};

void TLzhEncoder::InitMatchTree() {
    for (unsigned i = FirstBucket; i < FirstBucket + 4096; ++i) st_.MatchRight[i] = NoNode;
    for (unsigned i = 0; i < RingSize; ++i) st_.MatchUp[i] = NoNode;
}

// Length of the common prefix of the strings at a and b, at most 60.
// REQUIRES: their first `known` bytes are equal.
unsigned TLzhEncoder::CommonPrefix(unsigned a, unsigned b, unsigned known) const {
    const uint8_t* x = ring_ + a;
    const uint8_t* y = ring_ + b;
    unsigned k = known;
    if constexpr (std::endian::native == std::endian::little) {
        while (k < MaxMatch) {
            uint64_t u, v;
            std::memcpy(&u, x + k, 8);
            std::memcpy(&v, y + k, 8);
            if (const uint64_t d = u ^ v) {
                k += static_cast<unsigned>(std::countr_zero(d)) / 8;
                return k < MaxMatch ? k : MaxMatch;
            }
            k += 8;
        }
        return MaxMatch;
    } else {
        while (k < MaxMatch && x[k] == y[k]) ++k;
        return k;
    }
}

void TLzhEncoder::InsertMatchNode(unsigned r) {
    uint16_t* const right = st_.MatchRight;
    uint16_t* const left = st_.MatchLeft;
    uint16_t* const up = st_.MatchUp;
    uint8_t* const knownLen = st_.KnownLen;
    const uint8_t* const key = ring_ + r;

    right[r] = NoNode;
    left[r] = NoNode;
    unsigned bestLen = 0;
    unsigned bestPos = LzhMatchPos;
    const unsigned x = key[1] ^ key[2];
    unsigned p = FirstBucket + ((x ^ (x >> 4)) & 15) * 256 + key[0];
    unsigned k = 1;  // the bucket guarantees the first byte
    bool toRight = true;
    for (;;) {
        uint16_t& slot = toRight ? right[p] : left[p];
        const unsigned q = slot;
        if (q == NoNode) {
            slot = static_cast<uint16_t>(r);
            knownLen[r] = static_cast<uint8_t>(k);
            up[r] = static_cast<uint16_t>(p);
            break;
        }
        const unsigned m = knownLen[q];
        if (k == m) {
            // q agrees with p exactly as far as the string does: compare from there.
            k = CommonPrefix(r, q, k);
            if (k < MaxMatch) toRight = key[k] >= ring_[q + k];
        } else if (k > m) {
            // q leaves p before the string does, so the string leaves q right there.
            k = m;
            toRight = key[m] >= ring_[q + m];
        }
        // k < m: q agrees with p beyond where the string leaves p; k and the way stay.
        p = q;
        if (k <= static_cast<unsigned>(MatchThreshold) || k < bestLen) continue;
        const unsigned d = ((r - q) & RingMask) - 1;
        if (k == bestLen) {
            if (d < bestPos) bestPos = d;
            continue;
        }
        bestLen = k;
        bestPos = d;
        if (k < static_cast<unsigned>(MaxMatch)) continue;
        // The same 60 bytes: r takes q's place, so no tree ever holds two equal strings.
        knownLen[r] = knownLen[q];
        up[r] = up[q];
        left[r] = left[q];
        right[r] = right[q];
        up[left[q]] = static_cast<uint16_t>(r);
        up[right[q]] = static_cast<uint16_t>(r);
        const unsigned parent = up[q];
        if (right[parent] == q)
            right[parent] = static_cast<uint16_t>(r);
        else
            left[parent] = static_cast<uint16_t>(r);
        up[q] = NoNode;
        break;
    }
    LzhMatchPos = bestPos;
    LzhMatchLen = bestLen;
}

void TLzhEncoder::MeasureKnownLen(unsigned Known, unsigned Parent, unsigned Node) {
    st_.KnownLen[Node] =
        static_cast<uint8_t>(Parent >= NoNode ? 1u : CommonPrefix(Parent, Node, Known));
}

// Node moves up from OldParent to OldParent's parent NewParent.
void TLzhEncoder::AdjustKnownLen(unsigned NewParent, unsigned OldParent, unsigned Node) {
    const unsigned mine = st_.KnownLen[Node];
    const unsigned theirs = st_.KnownLen[OldParent];
    if (mine == theirs)
        MeasureKnownLen(theirs, NewParent, Node);
    else if (mine > theirs)
        st_.KnownLen[Node] = static_cast<uint8_t>(theirs);
}

// Plain binary-search-tree deletion; a node with two children is replaced by its predecessor.
void TLzhEncoder::DeleteMatchNode(unsigned p) {
    uint16_t* const right = st_.MatchRight;
    uint16_t* const left = st_.MatchLeft;
    uint16_t* const up = st_.MatchUp;
    if (up[p] == NoNode) return;
    unsigned q;
    if (right[p] == NoNode) {
        q = left[p];
        if (q != NoNode) AdjustKnownLen(up[p], p, q);
    } else if (left[p] == NoNode) {
        q = right[p];
        AdjustKnownLen(up[p], p, q);
    } else {
        q = left[p];
        if (right[q] != NoNode) {
            do q = right[q];
            while (right[q] != NoNode);
            if (left[q] != NoNode) AdjustKnownLen(up[q], q, left[q]);
            MeasureKnownLen(1, q, left[p]);
            right[up[q]] = left[q];
            up[left[q]] = up[q];
            left[q] = left[p];
            up[left[p]] = static_cast<uint16_t>(q);
        }
        MeasureKnownLen(1, up[p], q);
        MeasureKnownLen(1, q, right[p]);
        right[q] = right[p];
        up[right[p]] = static_cast<uint16_t>(q);
    }
    const unsigned parent = up[p];
    up[q] = static_cast<uint16_t>(parent);
    if (right[parent] == p)
        right[parent] = static_cast<uint16_t>(q);
    else
        left[parent] = static_cast<uint16_t>(q);
    up[p] = NoNode;
}

void TLzhEncoder::WriteSymbol(unsigned s) {
    const uint16_t* const parent = st_.Tree.Parent;
    uint32_t code = 0;  // built from the leaf up, so the root side ends on top
    unsigned n = 0;
    unsigned k = parent[TreeSize + s];
    do {
        code = (code >> 1) | (static_cast<uint32_t>(k & 1) << 31);
        ++n;
        k = parent[k];
    } while (k != RootNode);
    if (n > 16) {
        WriteCodeBits(16, code & 0xFFFF0000u);
        WriteCodeBits(n - 16, code << 16);
    } else {
        WriteCodeBits(n, code);
    }
    st_.Tree.UpdateCodeTree(s);
}

void TLzhEncoder::WritePosition(unsigned p) {
    const unsigned upper = p >> 6;
    const unsigned len = PosTables.PosCodeLen[upper];
    WriteCodeBits(len + 6, (static_cast<uint32_t>(PosTables.PosCode[upper]) << 24) |
                               (static_cast<uint32_t>(p & 63) << (26 - len)));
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
    for (unsigned i = 1; i <= static_cast<unsigned>(MaxMatch); ++i) InsertMatchNode(r - i);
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
        unsigned i = 0;
        for (; i < last && !sourceEnded; ++i) {
            const uint8_t c = run_.GetInputByte();
            if (run_.InputExhausted()) {
                sourceEnded = true;
                break;
            }
            DeleteMatchNode(s);
            ring_[s] = c;
            if (s < MirrorSize) ring_[s + RingSize] = c;
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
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

} // namespace

void CompressLZH(CodecRun& run) {
    auto storage = std::make_unique<TCompressStorage>();
    TLzhEncoder(run, *storage).Run();
}

} // namespace presetup
