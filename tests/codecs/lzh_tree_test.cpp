// The adaptive code tree and the position code of LZH, pinned down by hand-checked values:
// the initial codes, the first rebuild, the fused updates the codecs use, the position table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "codecs/lzh_tree.h"
#include "tests/support/lzh_codes.h"

namespace presetup {
namespace {

using namespace lzh;
using test::CodeOf;

// The symbol that the bits lead to from the root, read off the Child links.
unsigned WalkFromRoot(const TLzhCodeTree& tree, const std::string& bits) {
    unsigned k = tree.Child[RootNode];
    for (char bit : bits) k = tree.Child[k + (bit == '1')];
    return k - TreeSize;
}

unsigned LeafFreq(const TLzhCodeTree& tree, unsigned s) { return tree.Freq[tree.Parent[TreeSize + s]]; }

// Frequencies non-decreasing, every inner node the sum of its children, links both ways.
void ExpectConsistent(const TLzhCodeTree& tree) {
    for (unsigned k = 0; k + 1 < TreeSize; ++k) ASSERT_LE(tree.Freq[k], tree.Freq[k + 1]) << k;
    for (unsigned k = 0; k < TreeSize; ++k) {
        const unsigned c = tree.Child[k];
        if (c >= TreeSize) {
            ASSERT_EQ(tree.Parent[c], k);
        } else {
            ASSERT_EQ(tree.Freq[k], tree.Freq[c] + tree.Freq[c + 1]) << k;
            ASSERT_EQ(tree.Parent[c], k);
            ASSERT_EQ(tree.Parent[c + 1], k);
        }
    }
}

// The symbol that the bits lead to through the decoder's two-bit steps, and the bits taken.
std::pair<unsigned, size_t> StepWalkFromRoot(const TLzhDecodeTree& tree, std::string bits) {
    bits += "00";  // a step may look one bit past the code
    unsigned k = tree.Child[RootNode];
    for (size_t used = 0;; used += 2) {
        const unsigned step = tree.Step[2 * k + (bits[used] == '1') * 2 + (bits[used + 1] == '1')];
        if (step & StepAfterOneBit) return {(step & ~StepAfterOneBit) - TreeSize, used + 1};
        k = step;
        if (k >= TreeSize) return {k - TreeSize, used + 2};
    }
}

TEST(LzhTree, InitialCodes) {
    TLzhCodeTree tree;
    tree.InitCodeTree();
    EXPECT_EQ(CodeOf(tree, 0x00), "110001100");
    EXPECT_EQ(CodeOf(tree, 0x41), "111001101");
    EXPECT_EQ(CodeOf(tree, 256), "10001100");  // match length 3
    EXPECT_EQ(CodeOf(tree, 313), "11000101");  // match length 60
    for (unsigned s = 0; s < SymbolCount; ++s) {
        const std::string code = CodeOf(tree, s);
        ASSERT_EQ(code.size(), s < 116 ? 9u : 8u) << s;
        ASSERT_EQ(WalkFromRoot(tree, code), s);
    }
    EXPECT_EQ(tree.Freq[RootNode], 314);
}

TEST(LzhTree, FirstRebuildAtThe32455thSymbol) {
    TLzhCodeTree tree;
    tree.InitCodeTree();
    // Leaves of frequency 1, 2, 3 and 4 (symbols 0..3), the rest of 32,454 updates on 'e'.
    tree.UpdateCodeTree(1);
    for (int i = 0; i < 2; ++i) tree.UpdateCodeTree(2);
    for (int i = 0; i < 3; ++i) tree.UpdateCodeTree(3);
    for (int i = 0; i < 32454 - 6; ++i) tree.UpdateCodeTree('e');
    EXPECT_EQ(tree.Freq[RootNode], 0x8000);  // not rebuilt yet
    EXPECT_EQ(LeafFreq(tree, 'e'), 32449u);
    ExpectConsistent(tree);

    tree.UpdateCodeTree('z');  // the 32,455th: rebuild, then count 'z'
    EXPECT_EQ(LeafFreq(tree, 0), 1u);
    EXPECT_EQ(LeafFreq(tree, 1), 1u);
    EXPECT_EQ(LeafFreq(tree, 2), 2u);
    EXPECT_EQ(LeafFreq(tree, 3), 2u);
    EXPECT_EQ(LeafFreq(tree, 'e'), 16225u);
    EXPECT_EQ(LeafFreq(tree, 'z'), 2u);
    EXPECT_EQ(tree.Freq[RootNode], 310u + 1 + 1 + 2 + 2 + 16225);  // 310 untouched leaves + 'z'
    ExpectConsistent(tree);
    // 'e' now sits right under the root: a one-bit code.
    EXPECT_EQ(CodeOf(tree, 'e').size(), 1u);
}

TEST(LzhTree, StaysConsistentUnderSkewedUpdates) {
    TLzhCodeTree tree;
    tree.InitCodeTree();
    uint32_t x = 12345;
    size_t longest = 0;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        // Geometric: symbol n with probability about 2^-(n+1); a rare symbol now and then.
        unsigned s = static_cast<unsigned>(__builtin_ctz((x >> 8) | 0x800000));
        if (i % 5000 == 4999) s = 313 - (i / 5000) % 40;
        tree.UpdateCodeTree(s);
        if (i % 1000 == 0) longest = std::max(longest, CodeOf(tree, 313 - (i / 5000) % 40).size());
    }
    ExpectConsistent(tree);
    EXPECT_GE(longest, 16u);  // codes as wide as the bit writer's halves do occur
}

// The encoder's single walk must give the code of the tree before the update, and both it and
// the decoder's update along the read path must leave the tree exactly as the plain update
// does, through exchanges, rebuilds and long codes; the decoder's two-bit steps must lead to
// the symbol of every code, taking exactly its bits.
TEST(LzhTree, FusedUpdatesMatchThePlainUpdate) {
    TLzhCodeTree fused, alongPath, plain;
    TLzhDecodeTree stepped;  // counted as the decoder's fast walk does, its steps kept up
    fused.InitCodeTree();
    alongPath.InitCodeTree();
    plain.InitCodeTree();
    stepped.InitCodeTree();
    uint32_t x = 777;
    for (int i = 0; i < 100000; ++i) {
        x = x * 1103515245u + 12345u;
        unsigned s = static_cast<unsigned>(__builtin_ctz((x >> 8) | 0x800000));  // skewed
        if (i % 3 == 0) s = (x >> 16) % SymbolCount;                             // and spread
        const std::string want = CodeOf(plain, s);
        plain.UpdateCodeTree(s);
        const uint64_t marked = fused.CodeThenUpdate(s);
        const unsigned n = 63 - static_cast<unsigned>(__builtin_ctzll(marked));
        std::string got;
        for (unsigned b = 0; b < n; ++b) got += ((marked >> (63 - b)) & 1) ? '1' : '0';
        ASSERT_EQ(got, want) << "symbol " << i;
        std::vector<uint16_t> path;
        for (unsigned k = alongPath.Child[RootNode], b = 0;; k = alongPath.Child[path.back()], ++b) {
            if (k >= TreeSize) break;
            path.push_back(static_cast<uint16_t>(k + (want[b] == '1')));
        }
        alongPath.UpdateAlongPath(s, path.data(), static_cast<unsigned>(path.size()));
        const auto [walked, used] = StepWalkFromRoot(stepped, want);
        ASSERT_EQ(walked, s) << "symbol " << i;
        ASSERT_EQ(used, want.size()) << "symbol " << i;
        stepped.UpdateCodeTree(s);
        if (i % 997 == 0 || i == 32454 || i == 32455) {
            ASSERT_TRUE(std::equal(std::begin(alongPath.Freq), std::end(alongPath.Freq), std::begin(plain.Freq))) << i;
            ASSERT_TRUE(std::equal(std::begin(alongPath.Child), std::end(alongPath.Child), std::begin(plain.Child)))
                << i;
            ASSERT_TRUE(std::equal(std::begin(alongPath.Parent), std::end(alongPath.Parent), std::begin(plain.Parent)))
                << i;
            ASSERT_TRUE(std::equal(std::begin(stepped.Child), std::end(stepped.Child), std::begin(plain.Child))) << i;
            ASSERT_TRUE(std::equal(std::begin(fused.Freq), std::end(fused.Freq), std::begin(plain.Freq))) << i;
            ASSERT_TRUE(std::equal(std::begin(fused.Child), std::end(fused.Child), std::begin(plain.Child))) << i;
            ASSERT_TRUE(std::equal(std::begin(fused.Parent), std::end(fused.Parent), std::begin(plain.Parent))) << i;
        }
    }
}

TEST(LzhTree, PositionCodeFollowsTheCanonicalRule) {
    struct Row {
        unsigned firstUpper, lastUpper, length, firstByte, lastByte;
        uint8_t firstCode, lastCode;  // left-aligned
    };
    const Row rows[] = {
        {0, 0, 3, 0, 31, 0b00000000, 0b00000000},      {1, 3, 4, 32, 79, 0b00100000, 0b01000000},
        {4, 11, 5, 80, 143, 0b01010000, 0b10001000},   {12, 23, 6, 144, 191, 0b10010000, 0b10111100},
        {24, 47, 7, 192, 239, 0b11000000, 0b11101110}, {48, 63, 8, 240, 255, 0b11110000, 0b11111111},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PosTables.PosCode[row.firstUpper], row.firstCode) << row.firstUpper;
        EXPECT_EQ(PosTables.PosCode[row.lastUpper], row.lastCode) << row.lastUpper;
        for (unsigned u = row.firstUpper; u <= row.lastUpper; ++u) EXPECT_EQ(PosTables.PosCodeLen[u], row.length);
        EXPECT_EQ(PosTables.PosHighByByte[row.firstByte], row.firstUpper);
        EXPECT_EQ(PosTables.PosHighByByte[row.lastByte], row.lastUpper);
        for (unsigned b = row.firstByte; b <= row.lastByte; ++b) EXPECT_EQ(PosTables.PosLenByByte[b], row.length);
    }
    // Both directions agree on every byte.
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned u = PosTables.PosHighByByte[b];
        const unsigned len = PosTables.PosCodeLen[u];
        EXPECT_EQ(b >> (8 - len), unsigned{PosTables.PosCode[u]} >> (8 - len)) << b;
    }
}

}  // namespace
}  // namespace presetup
