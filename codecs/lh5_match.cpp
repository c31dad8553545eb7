// The LH5 match finder: sliding text, suffix tree with bucket-hashed children.
#include "codecs/lh5_match.h"

#include <cstring>

#include "archive/codec_io.h"

namespace presetup {

namespace {

constexpr uint16_t kPositionMask = 0x7FFF;

} // namespace

void Lh5MatchFinder::InitDictionary() {
    for (int q = kRootBase; q < kNodeLimit; ++q) {
        DictLevel[q] = 1;
        DictPosition[q] = 0;
    }
    for (int q = kRootBase; q < kLeafLimit; ++q) DictParent[q] = 0;
    for (int i = 1; i < kRootBase - 1; ++i) DictNext[i] = static_cast<uint16_t>(i + 1);
    DictNext[kRootBase - 1] = 0;
    DictFreeNode = 1;
    for (int h = kBucketBase; h < kNextSize; ++h) DictNext[h] = 0;
}

void Lh5MatchFinder::LoadWindow() {
    Remaining = 0;
    for (int i = kRootBase + Lh5MaxMatch; i < kTextSize; ++i) {
        const uint8_t b = run_.GetInputByte();
        if (run_.InputExhausted()) {
            TextBuf[i] = ' ';
        } else {
            TextBuf[i] = b;
            ++Remaining;
        }
    }
    Pos = kRootBase + Lh5MaxMatch;
}

uint16_t Lh5MatchFinder::FindChild(uint16_t q, uint8_t c) {
    uint16_t r = DictNext[DictHash(q, c)];
    DictParent[0] = q;  // the sentinel ends the walk at 0 when q has no child under c
    while (DictParent[r] != q) r = DictNext[r];
    return r;
}

void Lh5MatchFinder::AddChild(uint16_t q, uint8_t c, uint16_t r) {
    const int h = DictHash(q, c);
    const uint16_t t = DictNext[h];
    DictNext[h] = r;
    DictNext[r] = t;
    DictPrev[t] = r;
    DictPrev[r] = static_cast<uint16_t>(h);
    DictParent[r] = q;
    ++DictChildCount[q];
}

void Lh5MatchFinder::Unlink(uint16_t node) {
    const uint16_t prev = DictPrev[node];
    const uint16_t next = DictNext[node];
    DictNext[prev] = next;
    DictPrev[next] = prev;
}

void Lh5MatchFinder::Replace(uint16_t old, uint16_t node) {
    const uint16_t prev = DictPrev[old];
    const uint16_t next = DictNext[old];
    DictPrev[node] = prev;
    DictNext[prev] = node;
    DictNext[node] = next;
    DictPrev[next] = node;
}

void Lh5MatchFinder::SplitNode(uint16_t old) {
    const uint16_t fresh = DictFreeNode;
    DictFreeNode = DictNext[fresh];
    DictChildCount[fresh] = 0;
    Replace(old, fresh);
    DictParent[fresh] = DictParent[old];
    DictLevel[fresh] = static_cast<uint8_t>(MatchLen);
    DictPosition[fresh] = Pos;
    AddChild(fresh, TextBuf[MatchPos + MatchLen], old);
    AddChild(fresh, TextBuf[Pos + MatchLen], Pos);
}

void Lh5MatchFinder::InsertPosition() {
    uint16_t q, r;
    if (MatchLen >= 4) {
        // The suffix at Pos shares MatchLen - 1 bytes with the one after MatchPos, so the
        // descent can start where that suffix's path reaches this depth.
        --MatchLen;
        r = static_cast<uint16_t>((MatchPos + 1) | kRootBase);
        while (DictParent[r] == 0) r = DictNext[r];  // a replaced leaf forwards to its successor
        q = DictParent[r];
        while (DictLevel[q] >= MatchLen) {
            r = q;
            q = DictParent[q];
        }
        // The nodes above q were skipped: pass Pos up lazily through the marked ones.
        uint16_t t = q;
        while (DictPosition[t] & kMark) {
            DictPosition[t] = Pos;
            t = DictParent[t];
        }
        if (t < kRootBase) DictPosition[t] = Pos | kMark;
    } else {
        q = static_cast<uint16_t>(TextBuf[Pos] + kRootBase);
        const uint8_t c = TextBuf[Pos + 1];
        r = FindChild(q, c);
        if (r == 0) {
            AddChild(q, c, Pos);
            MatchLen = 1;
            return;
        }
        MatchLen = 2;
    }

    const uint8_t* const here = TextBuf + Pos;
    for (;;) {
        int limit;
        if (r >= kRootBase) {
            limit = Lh5MaxMatch;
            MatchPos = r;
        } else {
            limit = DictLevel[r];
            MatchPos = DictPosition[r] & kPositionMask;
        }
        if (MatchPos >= Pos) MatchPos -= Lh5DictSize;

        const uint8_t* const there = TextBuf + MatchPos;
        int len = MatchLen;
        while (len < limit && here[len] == there[len]) ++len;
        MatchLen = static_cast<uint16_t>(len);
        if (len < limit) {
            SplitNode(r);
            return;
        }
        if (len == Lh5MaxMatch) break;

        DictPosition[r] = Pos;
        q = r;
        const uint8_t c = here[len];
        r = FindChild(q, c);
        if (r == 0) {
            AddChild(q, c, Pos);
            return;
        }
        ++MatchLen;
    }

    // A full-length match with leaf r: the new leaf takes its place, and r keeps a link to it
    // so that a later reuse that starts from r still reaches the tree.
    Replace(r, Pos);
    DictParent[Pos] = q;
    DictParent[r] = 0;
    DictNext[r] = Pos;
}

void Lh5MatchFinder::DeletePosition() {
    if (DictParent[Pos] == 0) return;
    Unlink(Pos);
    const uint16_t r = DictParent[Pos];
    DictParent[Pos] = 0;
    --DictChildCount[r];
    if (r >= kRootBase || DictChildCount[r] > 1) return;

    // r is left with one child and goes; its recent position is passed up first.
    uint16_t t = DictPosition[r] & kPositionMask;
    if (t >= Pos) t -= Lh5DictSize;
    uint16_t s = t;
    uint16_t q = DictParent[r];
    uint16_t u;
    while ((u = DictPosition[q]) & kMark) {
        u &= kPositionMask;
        if (u >= Pos) u -= Lh5DictSize;
        if (u > s) s = u;
        DictPosition[q] = s | kRootBase;
        q = DictParent[q];
    }
    if (q < kRootBase) {
        if (u >= Pos) u -= Lh5DictSize;
        if (u > s) s = u;
        DictPosition[q] = s | kRootBase | kMark;
    }

    const uint16_t child = FindChild(r, TextBuf[t + DictLevel[r]]);
    Unlink(child);
    Replace(r, child);
    DictParent[child] = DictParent[r];
    DictParent[r] = 0;
    DictNext[r] = DictFreeNode;
    DictFreeNode = r;
}

void Lh5MatchFinder::AdvancePosition() {
    --Remaining;
    if (++Pos == kLeafLimit) {
        std::memmove(TextBuf, TextBuf + Lh5DictSize, kTextSize - Lh5DictSize);
        int stored = 0;
        for (int i = kTextSize - Lh5DictSize; i < kTextSize; ++i) {
            const uint8_t b = run_.GetInputByte();
            TextBuf[i] = b;
            if (run_.InputExhausted()) break;
            ++stored;
        }
        Remaining = static_cast<int16_t>(Remaining + stored);
        Pos = Lh5DictSize;
    }
    DeletePosition();
    InsertPosition();
}

} // namespace presetup
