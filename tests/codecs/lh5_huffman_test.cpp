// The LH5 Huffman builder: lengths with their tie-breaks, the 16-bit limit, canonical codes.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/lh5_huffman.h"

namespace presetup {
namespace {

struct Built {
    int root;
    std::vector<int> lengths;
    std::vector<uint16_t> codes;
};

Built Build(const std::vector<uint16_t>& counts) {
    const int n = static_cast<int>(counts.size());
    std::vector<uint16_t> freq(counts);
    freq.resize(2 * n - 1, 0xEEEE);  // node room: must be overwritten, never read first
    std::vector<uint8_t> len(n, 0xEE);
    std::vector<uint16_t> code(n, 0xEEEE);
    TLh5TreeBuilder builder;
    const int root = builder.BuildHuffmanTree(n, freq.data(), len.data(), code.data());
    return {root, std::vector<int>(len.begin(), len.end()), code};
}

long CodeSpace(const std::vector<int>& lengths) {
    long sum = 0;
    for (int L : lengths)
        if (L != 0) sum += 1L << (16 - L);
    return sum;
}

TEST(Lh5Huffman, TiesFollowTheHeapOrder) {
    // Equal counts: the lengths depend on which entry the heap gives up first, and a symbol
    // that left the heap earlier takes a longer code even where the tree had it shallower.
    struct Case {
        std::vector<uint16_t> counts;
        std::vector<int> lengths;
        std::vector<uint16_t> codes;
    };
    const Case cases[] = {
        {{1, 1, 1}, {2, 1, 2}, {0x8000, 0x0000, 0xC000}},
        {{1, 1, 1, 1, 1}, {3, 2, 2, 2, 3}, {0xC000, 0x0000, 0x4000, 0x8000, 0xE000}},
        // Sifting between two equal children takes the left one.
        {{3, 1, 2, 2, 2}, {2, 3, 2, 2, 3}, {0x0000, 0xC000, 0x4000, 0x8000, 0xE000}},
        {{5, 0, 1, 0, 1, 2}, {1, 0, 3, 0, 3, 2}, {0x0000, 0, 0xC000, 0, 0xE000, 0x8000}},
    };
    for (const Case& c : cases) {
        const Built b = Build(c.counts);
        EXPECT_GE(b.root, static_cast<int>(c.counts.size()));
        EXPECT_EQ(b.lengths, c.lengths) << ::testing::PrintToString(c.counts);
        for (size_t s = 0; s < c.counts.size(); ++s) {
            if (c.lengths[s] != 0) {
                EXPECT_EQ(b.codes[s], c.codes[s]) << "symbol " << s;
            }
        }
    }
}

TEST(Lh5Huffman, FewerThanTwoSymbolsGiveTheSingleCodeForm) {
    const Built one = Build({0, 0, 0, 7, 0});
    EXPECT_EQ(one.root, 3);
    EXPECT_EQ(one.lengths, std::vector<int>(5, 0));
    EXPECT_EQ(one.codes[3], 0);

    const Built none = Build({0, 0, 0});
    EXPECT_EQ(none.root, 0);
    EXPECT_EQ(none.lengths, std::vector<int>(3, 0));
}

TEST(Lh5Huffman, FibonacciCountsAreLimitedTo16BitsAndStayComplete) {
    // Counts 1, 1, 2, 3, ... 4181 give a tree 18 levels deep. The four rarest leaves end at 16,
    // the next two at 15, then one leaf for each length from 13 up to 1.
    std::vector<uint16_t> counts = {1, 1};
    while (counts.size() < 19) counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    ASSERT_EQ(counts.back(), 4181);

    const Built b = Build(counts);
    EXPECT_EQ(b.lengths, (std::vector<int>{16, 16, 16, 16, 15, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(CodeSpace(b.lengths), 65536);
    // Canonical codes: the most frequent symbol has 0, the rarest four the last four codes.
    EXPECT_EQ(b.codes[18], 0x0000);
    EXPECT_EQ(b.codes[17], 0x8000);
    EXPECT_EQ(b.codes[4], 0xFFF8);
    EXPECT_EQ(b.codes[5], 0xFFFA);
    EXPECT_EQ(b.codes[0], 0xFFFC);
    EXPECT_EQ(b.codes[3], 0xFFFF);
}

TEST(Lh5Huffman, CodesArePrefixFreeAndCanonicalOnSkewedCounts) {
    // Many symbols with steeply falling counts: the limit must act and the canonical order hold.
    std::vector<uint16_t> counts(510, 0);
    uint32_t x = 12345;
    for (int s = 0; s < 510; s += 1 + s % 3) {
        x = x * 1103515245 + 12345;
        counts[s] = static_cast<uint16_t>(1 + (s < 40 ? 6000 >> (s / 3) : (x >> 16) % 3));
    }
    const Built b = Build(counts);
    EXPECT_EQ(CodeSpace(b.lengths), 65536);
    for (int s = 0; s < 510; ++s) {
        EXPECT_EQ(b.lengths[s] != 0, counts[s] != 0) << s;
        EXPECT_LE(b.lengths[s], 16);
    }
    // Canonical: ordering by (length, symbol) gives strictly increasing codes, and each code
    // is the previous one plus the previous length's unit.
    std::vector<int> order;
    for (int L = 1; L <= 16; ++L)
        for (int s = 0; s < 510; ++s)
            if (b.lengths[s] == L) order.push_back(s);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(b.codes[order[0]], 0);
    for (size_t i = 1; i < order.size(); ++i) {
        const int prev = order[i - 1];
        EXPECT_EQ(b.codes[order[i]], b.codes[prev] + (1u << (16 - b.lengths[prev]))) << order[i];
    }
}

}  // namespace
}  // namespace presetup
