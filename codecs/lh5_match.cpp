// The LH5 match finder: sliding text, suffix tree with bucket-hashed children.
#include "codecs/lh5_match.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/codec_io.h"
#include "codecs/word_ops.h"
#include "platform/requires.h"

namespace presetup {

namespace {

constexpr unsigned kPositionMask = 0x7FFF;

}  // namespace

void TLh5MatchFinder::InitDictionary() {
    for (int q = kRootBase; q < kNodeLimit; ++q) {
        DictLevel(q) = 1;
        DictPosition(q) = 0;
    }
    for (int q = kRootBase; q < kLeafLimit; ++q) DictParent(q) = 0;
    for (int i = 1; i < kRootBase - 1; ++i) DictNext(i) = static_cast<uint16_t>(i + 1);
    DictNext(kRootBase - 1) = 0;
    DictFreeNode = 1;
    for (int h = kBucketBase; h < kNextSize; ++h) links_[h] = TLink{};
    links_[0] = TLink{};
    std::memset(root_children_, 0, sizeof root_children_);
}

void TLh5MatchFinder::LoadWindow() {
    // Bytes already buffered are taken a run at a time; every other read goes through
    // GetInputByte, so refills, progress events and cancels happen as with single reads.
    Remaining = 0;
    int i = kRootBase + Lh5MaxMatch;
    while (i < kTextSize) {
        if (const int32_t buffered = run_.InputBuffered(); buffered > 0) {
            const int n = std::min(buffered, kTextSize - i);
            std::memcpy(TextBuf + i, run_.TakeInput(n), static_cast<size_t>(n));
            i += n;
            Remaining = static_cast<int16_t>(Remaining + n);
            continue;
        }
        const uint8_t b = run_.GetInputByte();
        if (run_.InputExhausted()) {
            TextBuf[i] = ' ';
        } else {
            TextBuf[i] = b;
            ++Remaining;
        }
        ++i;
    }
    Pos = kRootBase + Lh5MaxMatch;
}

inline uint16_t TLh5MatchFinder::FindChild(unsigned q, unsigned c) {
    PRESETUP_REQUIRES(q < kRootBase);
    const TLink head = links_[DictHash(q, c)];
    if (head.parent == q) return head.next;
    // DictNext(0) stays 0, so an empty bucket ends the walk at once.
    unsigned r = DictNext(head.next);
    while (r != 0 && DictParent(r) != q) r = DictNext(r);
    return static_cast<uint16_t>(r);
}

inline void TLh5MatchFinder::AddChild(unsigned q, unsigned c, unsigned r) {
    PRESETUP_REQUIRES(q < kRootBase);
    const unsigned h = DictHash(q, c);
    const uint16_t t = DictNext(h);
    DictNext(h) = static_cast<uint16_t>(r);
    DictParent(h) = static_cast<uint16_t>(q);
    DictNext(r) = t;
    DictPrev(t) = static_cast<uint16_t>(r);
    DictPrev(r) = static_cast<uint16_t>(h);
    DictParent(r) = static_cast<uint16_t>(q);
    ++DictChildCount(q);
}

inline void TLh5MatchFinder::AddRootChild(unsigned q, unsigned c, unsigned r) {
    RootChild(q, c) = static_cast<uint16_t>(r);
    DictPrev(r) = static_cast<uint16_t>(kRootSlotTag + c);
    DictParent(r) = static_cast<uint16_t>(q);
    ++DictChildCount(q);
}

inline void TLh5MatchFinder::Unlink(unsigned node) {
    const uint16_t prev = DictPrev(node);
    if (prev >= kRootSlotTag) {
        RootChild(DictParent(node), prev - kRootSlotTag) = 0;
        return;
    }
    const uint16_t next = DictNext(node);
    DictNext(prev) = next;
    DictPrev(next) = prev;
    // A head takes the parent of its new first element (DictParent(0) is 0: an empty bucket).
    uint16_t& parent = DictParent(prev);
    parent = static_cast<uint16_t>(Select(prev >= kBucketBase, DictParent(next), parent));
}

inline void TLh5MatchFinder::Replace(unsigned old, unsigned node) {
    const uint16_t prev = DictPrev(old);
    if (prev >= kRootSlotTag) {
        RootChild(DictParent(old), prev - kRootSlotTag) = static_cast<uint16_t>(node);
        DictPrev(node) = prev;
        return;
    }
    const uint16_t next = DictNext(old);
    DictPrev(node) = prev;
    DictNext(prev) = static_cast<uint16_t>(node);
    DictNext(node) = next;
    DictPrev(next) = static_cast<uint16_t>(node);
}

inline void TLh5MatchFinder::SplitNode(unsigned old, unsigned pos, unsigned matchPos, unsigned matchLen) {
    const unsigned fresh = DictFreeNode;
    DictFreeNode = DictNext(fresh);
    DictChildCount(fresh) = 0;
    Replace(old, fresh);
    DictParent(fresh) = DictParent(old);
    DictLevel(fresh) = static_cast<uint8_t>(matchLen);
    DictPosition(fresh) = static_cast<uint16_t>(pos);
    AddChild(fresh, TextBuf[matchPos + matchLen], old);
    AddChild(fresh, TextBuf[pos + matchLen], pos);
}

[[gnu::always_inline]] inline void TLh5MatchFinder::Insert(unsigned pos, unsigned& matchLen, unsigned& matchPos) {
    unsigned q, r;
    if (matchLen >= 4) {
        // The suffix at Pos shares MatchLen - 1 bytes with the one after MatchPos, so the
        // descent can start where that suffix's path reaches this depth.
        --matchLen;
        r = (matchPos + 1) | kRootBase;
        while (DictParent(r) == 0) r = DictNext(r);  // a replaced leaf forwards to its successor
        q = DictParent(r);
        // Usually one step up, sometimes none or two: the first two steps are selects, which
        // cost no mispredicted branch. A root's level, 1, always ends the walk.
        for (int k = 0; k < 2; ++k) {
            const unsigned above = DictParent(q);
            const bool up = DictLevel(q) >= matchLen;
            r = Select(up, q, r);
            q = Select(up, above, q);
        }
        while (DictLevel(q) >= matchLen) {
            r = q;
            q = DictParent(q);
        }
        // The nodes above q were skipped: pass Pos up lazily through the marked ones. A mark
        // is there about half the time, so the first step is a select too (a root's position,
        // 0, carries no mark and is stored back unchanged); when the walk ends at a root, the
        // final store goes to node 0, which is never read.
        unsigned t = q;
        {
            const unsigned position = DictPosition(t);
            const unsigned above = DictParent(t);
            const bool marked = position & kMark;
            DictPosition(t) = static_cast<uint16_t>(Select(marked, pos, position));
            t = Select(marked, above, t);
        }
        while (DictPosition(t) & kMark) {
            DictPosition(t) = static_cast<uint16_t>(pos);
            t = DictParent(t);
        }
        DictPosition(t < kRootBase ? t : 0) = static_cast<uint16_t>(pos | kMark);
    } else {
        q = TextBuf[pos] + kRootBase;
        const unsigned c = TextBuf[pos + 1];
        r = RootChild(q, c);
        if (r == 0) {
            AddRootChild(q, c, pos);
            matchLen = 1;
            return;
        }
        matchLen = 2;
    }

    const uint8_t* const here = TextBuf + pos;
    for (;;) {
        // Selects rather than branches: whether r is a leaf follows no pattern.
        const bool leaf = r >= kRootBase;
        const TNode node = nodes_[leaf ? 0 : r];
        const unsigned limit = leaf ? Lh5MaxMatch : node.level;
        matchPos = leaf ? r : node.position & kPositionMask;
        matchPos -= Lh5DictSize & MaskIf(matchPos >= pos);

        matchLen = CommonLength(here, TextBuf + matchPos, matchLen, limit);
        if (matchLen < limit) {
            SplitNode(r, pos, matchPos, matchLen);
            break;
        }
        if (matchLen == Lh5MaxMatch) {
            // A full-length match with leaf r: the new leaf takes its place, and r keeps a
            // link to it so that a later reuse that starts from r still reaches the tree.
            Replace(r, pos);
            DictParent(pos) = static_cast<uint16_t>(q);
            DictParent(r) = 0;
            DictNext(r) = static_cast<uint16_t>(pos);
            break;
        }

        DictPosition(r) = static_cast<uint16_t>(pos);
        q = r;
        const unsigned c = here[matchLen];
        r = FindChild(q, c);
        if (r == 0) {
            AddChild(q, c, pos);
            break;
        }
        ++matchLen;
    }
}

void TLh5MatchFinder::InsertPosition() {
    // Locals throughout: the tree's 16-bit stores could otherwise alias the members.
    unsigned matchLen = MatchLen;
    unsigned matchPos = MatchPos;
    Insert(Pos, matchLen, matchPos);
    MatchLen = static_cast<uint16_t>(matchLen);
    MatchPos = static_cast<uint16_t>(matchPos);
}

inline void TLh5MatchFinder::DeletePosition(unsigned pos) {
    Unlink(pos);
    const unsigned r = DictParent(pos);
    DictParent(pos) = 0;
    --DictChildCount(r);
    if (r >= kRootBase || DictChildCount(r) > 1) return;

    // r is left with one child and goes; its recent position is passed up first.
    unsigned t = DictPosition(r) & kPositionMask;
    if (t >= pos) t -= Lh5DictSize;
    unsigned s = t;
    unsigned q = DictParent(r);
    unsigned u;
    while ((u = DictPosition(q)) & kMark) {
        u &= kPositionMask;
        if (u >= pos) u -= Lh5DictSize;
        if (u > s) s = u;
        DictPosition(q) = static_cast<uint16_t>(s | kRootBase);
        q = DictParent(q);
    }
    if (q < kRootBase) {
        if (u >= pos) u -= Lh5DictSize;
        if (u > s) s = u;
        DictPosition(q) = static_cast<uint16_t>(s | kRootBase | kMark);
    }

    const unsigned child = FindChild(r, TextBuf[t + DictLevel(r)]);
    Unlink(child);
    Replace(r, child);
    DictParent(child) = DictParent(r);
    DictParent(r) = 0;
    DictNext(r) = DictFreeNode;
    DictFreeNode = static_cast<uint16_t>(r);
}

void TLh5MatchFinder::Slide() {
    std::memmove(TextBuf, TextBuf + Lh5DictSize, kTextSize - Lh5DictSize);
    // The refill stops at the first failed read, whose 0 stays at its position uncounted.
    int stored = 0;
    int i = kTextSize - Lh5DictSize;
    while (i < kTextSize) {
        if (const int32_t buffered = run_.InputBuffered(); buffered > 0) {
            const int n = std::min(buffered, kTextSize - i);
            std::memcpy(TextBuf + i, run_.TakeInput(n), static_cast<size_t>(n));
            i += n;
            stored += n;
            continue;
        }
        const uint8_t b = run_.GetInputByte();
        TextBuf[i] = b;
        if (run_.InputExhausted()) break;
        ++stored;
        ++i;
    }
    Remaining = static_cast<int16_t>(Remaining + stored);
    Pos = Lh5DictSize;
}

void TLh5MatchFinder::Advance(int steps) {
    PRESETUP_REQUIRES(steps >= 1);
    unsigned pos = Pos;
    unsigned matchLen = MatchLen;
    unsigned matchPos = MatchPos;
    Remaining = static_cast<int16_t>(Remaining - steps);
    do {
        if (++pos == kLeafLimit) [[unlikely]] {
            // The slide adds what it read to Remaining, which already counts every step.
            Slide();
            pos = Pos;
        }
        if (DictParent(pos) != 0) DeletePosition(pos);  // no leaf: never made, or replaced
        Insert(pos, matchLen, matchPos);
    } while (--steps > 0);
    Pos = static_cast<uint16_t>(pos);
    MatchLen = static_cast<uint16_t>(matchLen);
    MatchPos = static_cast<uint16_t>(matchPos);
}

}  // namespace presetup
