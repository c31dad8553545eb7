// Huffman lengths with a binary heap, the 16-bit length limit, canonical codes.
#include "codecs/lh5_huffman.h"

#include "platform/requires.h"

namespace presetup {

void TLh5TreeBuilder::SiftDown(int i) {
    // Unsigned comparisons; on equal weights the left child is taken and the sifted entry stays
    // above an equal child. Both choices shape the tree, so they are part of the format.
    const uint16_t x = heap_[i];
    while (2 * i <= heap_size_) {
        int j = 2 * i;
        if (j < heap_size_ && freq_[heap_[j]] > freq_[heap_[j + 1]]) ++j;
        if (freq_[x] <= freq_[heap_[j]]) break;
        heap_[i] = heap_[j];
        i = j;
    }
    heap_[i] = x;
}

void TLh5TreeBuilder::CountDepths(int node) {
    if (node < n_) {
        ++DepthCount[TreeDepth > 15 ? 16 : TreeDepth];
        return;
    }
    ++TreeDepth;
    CountDepths(LeftChild[node]);
    CountDepths(RightChild[node]);
    --TreeDepth;
}

void TLh5TreeBuilder::LimitLengths(int root) {
    for (uint16_t& count : DepthCount) count = 0;
    CountDepths(root);

    // Leaves deeper than 16 were counted at 16, which overfills the code space; in 16-bit
    // arithmetic a complete space sums to 0, so what is left is the excess.
    uint16_t sum = 0;
    for (int L = 1; L <= 16; ++L) sum = static_cast<uint16_t>(sum + (DepthCount[L] << (16 - L)));
    if (sum != 0) {
        // Drop the excess from length 16, then put as many leaves back by splitting the
        // deepest shorter leaf into two: that keeps the space full and the leaf count right.
        DepthCount[16] = static_cast<uint16_t>(DepthCount[16] - sum);
        for (; sum != 0; --sum) {
            for (int L = 15; L >= 1; --L) {
                if (DepthCount[L] != 0) {
                    --DepthCount[L];
                    DepthCount[L + 1] = static_cast<uint16_t>(DepthCount[L + 1] + 2);
                    break;
                }
            }
        }
    }

    // The least frequent leaves left the heap first and take the longest codes.
    const uint16_t* next = leaf_order_;
    for (int L = 16; L >= 1; --L) {
        for (int k = DepthCount[L]; k > 0; --k) len_[*next++] = static_cast<uint8_t>(L);
    }
}

void TLh5TreeBuilder::AssignCodes() {
    uint16_t first[Lh5MaxCodeLength + 1];
    uint16_t weight[Lh5MaxCodeLength + 1];
    first[0] = 0;
    weight[0] = 0;
    uint16_t w = 0x8000;
    uint16_t t = 0;
    for (int L = 1; L <= 16; ++L) {
        first[L] = t;
        weight[L] = w;
        t = static_cast<uint16_t>(t + w * DepthCount[L]);
        w >>= 1;
    }
    for (int c = 0; c < n_; ++c) {
        const int L = len_[c];
        code_[c] = first[L];
        first[L] = static_cast<uint16_t>(first[L] + weight[L]);
    }
}

int TLh5TreeBuilder::BuildHuffmanTree(int n, uint16_t* freq, uint8_t* len, uint16_t* code) {
    PRESETUP_REQUIRES(n >= 2 && n <= Lh5NumSymbols);
    n_ = n;
    freq_ = freq;
    len_ = len;
    code_ = code;

    heap_size_ = 0;
    heap_[1] = 0;
    for (int i = 0; i < n; ++i) {
        len[i] = 0;
        if (freq[i] != 0) heap_[++heap_size_] = static_cast<uint16_t>(i);
    }
    if (heap_size_ < 2) {
        code[heap_[1]] = 0;
        return heap_[1];
    }
    for (int i = heap_size_ / 2; i >= 1; --i) SiftDown(i);

    // The code array holds the leaf order until the codes overwrite it.
    leaf_order_ = code;
    uint16_t* order = code;
    int k = n;
    do {
        const uint16_t i = heap_[1];
        if (i < n) *order++ = i;
        heap_[1] = heap_[heap_size_--];
        SiftDown(1);
        const uint16_t j = heap_[1];
        if (j < n) *order++ = j;
        freq[k] = static_cast<uint16_t>(freq[i] + freq[j]);
        heap_[1] = static_cast<uint16_t>(k);
        SiftDown(1);
        LeftChild[k] = i;
        RightChild[k] = j;
        ++k;
    } while (heap_size_ > 1);
    const int root = k - 1;

    LimitLengths(root);
    AssignCodes();
    return root;
}

}  // namespace presetup
