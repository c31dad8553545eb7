// The LZH stream format pinned down by hand-checked values: the initial code tree, the first
// rebuild, the position code, and short streams whose every bit is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/arkive.h"
#include "codecs/lzh_tree.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"

namespace presetup {
namespace {

using namespace lzh;
using test::CompressWith;
using test::ExpandWith;

constexpr int kLZH = 2;

// The sum of the bytes modulo 2^32, as the entry checksum counts them.
int32_t ByteSum(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<int32_t>(sum);
}

// The code of symbol s as '0'/'1', root side first, read off the Parent links.
std::string CodeOf(const TLzhCodeTree& tree, unsigned s) {
    std::string bits;
    for (unsigned k = tree.Parent[TreeSize + s]; k != RootNode; k = tree.Parent[k])
        bits.insert(bits.begin(), (k & 1) ? '1' : '0');
    return bits;
}

// The symbol that the bits lead to from the root, read off the Child links.
unsigned WalkFromRoot(const TLzhCodeTree& tree, const std::string& bits) {
    unsigned k = tree.Child[RootNode];
    for (char bit : bits) k = tree.Child[k + (bit == '1')];
    return k - TreeSize;
}

// '0'/'1' text to bytes, zero-padded to a whole byte.
std::vector<uint8_t> Pack(const std::string& bits) {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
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

TEST(LzhCodeTree, InitialCodes) {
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

TEST(LzhCodeTree, FirstRebuildAtThe32455thSymbol) {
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

TEST(LzhCodeTree, StaysConsistentUnderSkewedUpdates) {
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
// does, through exchanges, rebuilds and long codes.
TEST(LzhCodeTree, FusedUpdatesMatchThePlainUpdate) {
    TLzhCodeTree fused, alongPath, plain;
    fused.InitCodeTree();
    alongPath.InitCodeTree();
    plain.InitCodeTree();
    uint32_t x = 777;
    for (int i = 0; i < 100000; ++i) {
        x = x * 1103515245u + 12345u;
        unsigned s = static_cast<unsigned>(__builtin_ctz((x >> 8) | 0x800000));  // skewed
        if (i % 3 == 0) s = (x >> 16) % SymbolCount;                              // and spread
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
        if (i % 997 == 0 || i == 32454 || i == 32455) {
            ASSERT_TRUE(std::equal(std::begin(alongPath.Freq), std::end(alongPath.Freq), std::begin(plain.Freq))) << i;
            ASSERT_TRUE(std::equal(std::begin(alongPath.Child), std::end(alongPath.Child), std::begin(plain.Child))) << i;
            ASSERT_TRUE(std::equal(std::begin(alongPath.Parent), std::end(alongPath.Parent), std::begin(plain.Parent))) << i;
            ASSERT_TRUE(std::equal(std::begin(fused.Freq), std::end(fused.Freq), std::begin(plain.Freq))) << i;
            ASSERT_TRUE(std::equal(std::begin(fused.Child), std::end(fused.Child), std::begin(plain.Child))) << i;
            ASSERT_TRUE(std::equal(std::begin(fused.Parent), std::end(fused.Parent), std::begin(plain.Parent))) << i;
        }
    }
}

TEST(LzhPositionCode, FollowsTheCanonicalRule) {
    struct Row {
        unsigned firstUpper, lastUpper, length, firstByte, lastByte;
        uint8_t firstCode, lastCode;  // left-aligned
    };
    const Row rows[] = {
        {0, 0, 3, 0, 31, 0b00000000, 0b00000000},     {1, 3, 4, 32, 79, 0b00100000, 0b01000000},
        {4, 11, 5, 80, 143, 0b01010000, 0b10001000},  {12, 23, 6, 144, 191, 0b10010000, 0b10111100},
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

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, size_t times) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(LzhStreams, KnownEncodings) {
    struct Case {
        const char* what;
        std::vector<uint8_t> source, stream;
    };
    const Case cases[] = {
        {"0x41: its 9-bit code and 7 padding bits", {0x41}, {0xE6, 0x80}},
        {"0x94: an 8-bit code, no padding", {0x94}, {0x20}},
        {"ten 0x41: literal, match 9 at position 0", Repeat({0x41}, 10), {0xE6, 0xC9, 0x00, 0x00}},
        {"200 0x41: literal, 3 matches of 60 and one of 19",
         Repeat({0x41}, 200),
         {0xE6, 0xF3, 0x40, 0x18, 0x80, 0x0C, 0x20, 0x09, 0xC0, 0x00}},
        {"abc x4: three literals and an overlapping match of 9 at position 2",
         Repeat({0x61, 0x62, 0x63}, 4),
         {0xF6, 0xFB, 0xBD, 0xF2, 0x40, 0x20}},
        {"empty source: no bytes at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto packed = CompressWith(kLZH, c.source);
        EXPECT_EQ(packed.bytes, c.stream);
        EXPECT_EQ(packed.checksum, ByteSum(c.source));
        const auto unpacked = ExpandWith(kLZH, c.stream, static_cast<int32_t>(c.source.size()));
        EXPECT_EQ(unpacked.bytes, c.source);
        EXPECT_EQ(unpacked.checksum, ByteSum(c.source));
    }
}

TEST(LzhStreams, LeadingSpacesMatchTheInitialRing) {
    std::vector<uint8_t> source(64, ' ');
    for (char c : std::string("tail")) source.push_back(static_cast<uint8_t>(c));
    const auto packed = CompressWith(kLZH, source).bytes;
    // Symbol 313 (length 60) 11000101, position 59: upper 0 -> 000, lower 111011.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0xC5);
    EXPECT_EQ(packed[1], 0x1D);
    EXPECT_EQ(packed[2] & 0x80, 0x80);
    EXPECT_EQ(ExpandWith(kLZH, packed, static_cast<int32_t>(source.size())).bytes, source);
}

TEST(LzhStreams, DecodesHandMadeStreams) {
    TLzhCodeTree tree;
    tree.InitCodeTree();
    // First symbol: match of length 5 (symbol 258) at position 0 (000 + 000000): copies the
    // spaces the ring starts with.
    const std::string matchAtStart = CodeOf(tree, 258) + "000" + "000000";
    EXPECT_EQ(ExpandWith(kLZH, Pack(matchAtStart), 5).bytes, std::vector<uint8_t>(5, ' '));

    // 'x', then a match of 60 at position 0: the copy overlaps its own output.
    const std::string literal = CodeOf(tree, 'x');
    tree.UpdateCodeTree('x');
    const std::string overlap = literal + CodeOf(tree, 313) + "000" + "000000";
    EXPECT_EQ(ExpandWith(kLZH, Pack(overlap), 61).bytes, std::vector<uint8_t>(61, 'x'));
}

TEST(LzhStreams, ZeroExpectedSizeReadsNothing) {
    TArkive arkive;
    int events = 0;
    arkive.OnShowProgress = [&](int32_t&) { ++events; };
    TMemoryStream in(std::vector<uint8_t>{0xE6, 0x80}), out;
    int32_t sum = -1;
    arkive.RunCodec(out, in, 2, 0, kLZH, sum, pmExpand, false);
    EXPECT_EQ(events, 0);  // no refill happened
    EXPECT_EQ(in.Position(), 0);
    EXPECT_TRUE(out.Bytes().empty());
    EXPECT_EQ(sum, 0);
}

} // namespace
} // namespace presetup
