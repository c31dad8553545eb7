// Binary-tree match finder: one tree per 3-byte hash, the newest position at its root.
#include "codecs/lh5_match_tree.h"

#include <cstring>

#include "codecs/word_ops.h"
#include "platform/requires.h"

namespace presetup {

namespace {

constexpr int kSonMask = Lh5DictSize - 1;

}  // namespace

TLh5MatchTree::TLh5MatchTree() : head_(size_t{1} << kHashBits, kNone), son_(2 * Lh5DictSize, kNone) {}

template <bool Report>
int TLh5MatchTree::Walk(int32_t pos, int limit, TLh5Match* out) {
    PRESETUP_REQUIRES(limit >= Lh5MinMatch && limit <= Lh5MaxMatch);
    const uint8_t* const cur = text_ + (pos - base_);
    uint32_t first3 = 0;
    std::memcpy(&first3, cur, 3);
    const uint32_t h = (first3 * 0x9E3779B1u) >> (32 - kHashBits);
    int32_t match = head_[h];
    head_[h] = pos;

    // The new root's subtrees are built as the walk goes: ptr0 is where the next suffix
    // above the new one hangs, ptr1 the next one below; len0 and len1 are what the new suffix
    // shares with every suffix on each side, so a comparison can start past the lesser.
    int32_t* ptr0 = &son_[2 * (pos & kSonMask) + 1];
    int32_t* ptr1 = &son_[2 * (pos & kSonMask)];
    unsigned len0 = 0;
    unsigned len1 = 0;
    unsigned best = Lh5MinMatch - 1;
    int count = 0;
    for (int depth = kDepth;; --depth) {
        const int64_t distance = int64_t{pos} - match;
        if (depth == 0 || distance > kMaxDistance) {
            *ptr0 = kNone;
            *ptr1 = kNone;
            break;
        }
        int32_t* const pair = &son_[2 * (match & kSonMask)];
        const uint8_t* const earlier = text_ + (match - base_);
        unsigned len = len0 < len1 ? len0 : len1;
        len = CommonLength(cur, earlier, len, static_cast<unsigned>(limit));
        if (len > best) {
            best = len;
            if constexpr (Report) out[count++] = static_cast<TLh5Match>(len << 16 | static_cast<unsigned>(distance));
        }
        if (len == static_cast<unsigned>(limit)) {
            // Equal as far as the new suffix is compared: it takes that node's place.
            *ptr1 = pair[0];
            *ptr0 = pair[1];
            break;
        }
        if (earlier[len] < cur[len]) {
            *ptr1 = match;
            ptr1 = &pair[1];
            match = *ptr1;
            len1 = len;
        } else {
            *ptr0 = match;
            ptr0 = &pair[0];
            match = *ptr0;
            len0 = len;
        }
    }
    return count;
}

template int TLh5MatchTree::Walk<true>(int32_t, int, TLh5Match*);
template int TLh5MatchTree::Walk<false>(int32_t, int, TLh5Match*);

}  // namespace presetup
