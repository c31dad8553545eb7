// The LH5 encoder through RunCodec: exact streams for small sources, the parse it chooses
// (lazy matches, block boundaries, distances), and strict round trips over varied sources,
// through the strict parse of the plain reference reader and through the decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/shared/reference_lh5.h"
#include "tests/support/codec_runner.h"
#include "tests/support/text_bytes.h"

namespace presetup {
namespace {

using Parsed = reference::Lh5Parse;
using Token = reference::Lh5Token;
using test::Bytes;
using test::Fnv1a;
using test::PackBits;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& source, int32_t margin = -1000000) {
    TMemoryStream in(source), out;
    TArkive arkive;
    arkive.CompressMargin = margin;  // negative: a tiny source may grow
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(source.size()), 0, kMethodLH5, sum, pmCompress, false);
    return out.Bytes();
}

Parsed RoundTrip(const std::vector<uint8_t>& source) {
    const std::vector<uint8_t> stream = Compress(source);
    Parsed parsed = reference::ReferenceParseLH5(stream, source.size());
    EXPECT_EQ(parsed.problem, "") << "the stream is not in the encoder's one form";
    EXPECT_TRUE(parsed.bytes == source) << "token reader: round trip differs";
    const auto expanded = test::ExpandWith(kMethodLH5, stream, static_cast<int32_t>(source.size()));
    EXPECT_TRUE(expanded.bytes == source) << "decoder: round trip differs";
    return parsed;
}

std::vector<Token> AllTokens(const Parsed& p) {
    std::vector<Token> all;
    for (const auto& b : p.blocks) all.insert(all.end(), b.tokens.begin(), b.tokens.end());
    return all;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed, int alphabet = 256) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>((seed >> 16) % alphabet);
    }
    return v;
}

// Bytes without any repeated 3-byte string: a 16-bit counter, high byte first. Every source
// byte becomes a literal.
std::vector<uint8_t> NoRepeats(size_t n, int start = 0) {
    std::vector<uint8_t> v;
    for (int i = start; v.size() < n; ++i) {
        v.push_back(static_cast<uint8_t>(i >> 8));
        v.push_back(static_cast<uint8_t>(i));
    }
    v.resize(n);
    return v;
}

std::vector<uint8_t> Words(size_t n, uint32_t seed) {
    static const char* const words[] = {"the ",     "codec ", "window ", "block ",     "of ", "and ",
                                        "Huffman ", "match ", "length ", "distance\n", "a ",  "tree "};
    std::vector<uint8_t> v;
    while (v.size() < n) {
        seed = seed * 1103515245 + 12345;
        for (const char* c = words[(seed >> 16) % 12]; *c; ++c) v.push_back(static_cast<uint8_t>(*c));
    }
    v.resize(n);
    return v;
}

TEST(Lh5Compress, SmallSourcesGiveExactStreams) {
    struct Case {
        std::string source;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {"", {}},  // no block at all
        {"A", {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}},
        // "aaaa": literal 'a', then a match of 3 at distance 1.
        {"aaaa", PackBits("0000000000000010"    // 2 tokens
                          "00100"               // pre-code: 4 lengths
                          "000 000 001 00 001"  // 0, 0, 1, (no zeros after the third), 1
                          "100000001"           // symbol code: 257 lengths
                          "0 001001101"         // pre 2: 20 + 77 zeros (bytes 0..96)
                          "1"                   // pre 3: length 1 for 'a'
                          "0 010001010"         // pre 2: 20 + 138 zeros (bytes 98..255)
                          "1"                   // pre 3: length 1 for symbol 256
                          "0000 0000"           // distance code: single code, slot 0
                          "0"                   // 'a'
                          "1")},                // match of 3; slot 0 needs no bits
    };
    for (const Case& c : cases) EXPECT_EQ(Compress(Bytes(c.source)), c.stream) << c.source;
}

TEST(Lh5Compress, LazyChoiceTakesTheNextMatchOnlyWhenLonger) {
    struct Case {
        std::string source;
        std::vector<Token> tail;  // the tokens after the first `literals` literals
        size_t literals;
    };
    const Case cases[] = {
        // At "abcdeZ": "abc" (3) here, "bcde" (4) at the next position: a literal goes first.
        {"abcXbcdeYabcdeZ", {{'a', 0}, {4 + 253, 6}, {'Z', 0}}, 9},
        // At "abcdZ": "abc" here and "bcd" at the next position are equally long: "abc" wins.
        {"abcXbcdYabcdZ", {{3 + 253, 8}, {'d', 0}, {'Z', 0}}, 8},
    };
    for (const Case& c : cases) {
        const std::vector<Token> tokens = AllTokens(RoundTrip(Bytes(c.source)));
        ASSERT_EQ(tokens.size(), c.literals + c.tail.size()) << c.source;
        for (size_t i = 0; i < c.literals; ++i) EXPECT_EQ(tokens[i].distance, 0) << c.source << " " << i;
        EXPECT_EQ(std::vector<Token>(tokens.begin() + c.literals, tokens.end()), c.tail) << c.source;
    }
}

TEST(Lh5Compress, RunOfOneByteIsALiteralThenFullMatchesAtDistanceOne) {
    const Parsed p = RoundTrip(std::vector<uint8_t>(1000, 'x'));
    ASSERT_EQ(p.blocks.size(), 1u);
    const std::vector<Token> expected = {{'x', 0}, {509, 1}, {509, 1}, {509, 1}, {231 + 253, 1}};
    EXPECT_EQ(p.blocks[0].tokens, expected);
    EXPECT_TRUE(p.blocks[0].distanceSingleCode);
}

TEST(Lh5Compress, BlocksHoldAtMost14544Literals) {
    struct Case {
        size_t size;
        std::vector<size_t> block_tokens;
    };
    for (const Case& c : {Case{14544, {14544}}, Case{14545, {14544, 1}}, Case{30000, {14544, 14544, 912}}}) {
        const Parsed p = RoundTrip(NoRepeats(c.size));
        std::vector<size_t> counts;
        for (const auto& b : p.blocks) counts.push_back(b.tokens.size());
        EXPECT_EQ(counts, c.block_tokens) << c.size;
    }
}

TEST(Lh5Compress, BlockIsSentWhenAGroupWouldStartAt16360) {
    // Literal groups take 9 bytes of the token buffer and each match 2 more. With m matches
    // early on, the group that starts at 9 * 1816 + 2m bytes is the first to pass the test at
    // 16,360 only when 2m >= 16: 8 matches end the block 8 tokens sooner than 7 do.
    struct Case {
        int matches;
        size_t first_block;
    };
    for (const Case& c : {Case{7, 14536}, Case{8, 14528}}) {
        std::vector<uint8_t> source = NoRepeats(16000);
        for (int k = c.matches; k >= 1; --k) {
            // "xyz" becomes "xyzxyz": one match of 3 at distance 3, and no other repeat.
            const auto at = source.begin() + 1000 * k;
            const std::vector<uint8_t> copy(at - 3, at);
            source.insert(at, copy.begin(), copy.end());
        }
        const Parsed p = RoundTrip(source);
        ASSERT_GE(p.blocks.size(), 2u);
        EXPECT_EQ(p.blocks[0].tokens.size(), c.first_block) << c.matches;
        int matches = 0;
        for (const Token& t : p.blocks[0].tokens) matches += t.distance != 0;
        EXPECT_EQ(matches, c.matches);
    }
}

TEST(Lh5Compress, OneDistanceSlotSendsTheDistanceCodeAsASingleCode) {
    // Period 100: after the first period every match is at distance 100 (slot 7, six extra bits).
    std::vector<uint8_t> source = Random(100, 99);
    for (int i = 0; i < 29; ++i) source.insert(source.end(), source.begin(), source.begin() + 100);
    const Parsed p = RoundTrip(source);
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_TRUE(p.blocks[0].distanceSingleCode);
    for (const Token& t : p.blocks[0].tokens) {
        if (t.distance != 0) {
            EXPECT_EQ(t.distance, 100);
        }
    }
}

TEST(Lh5Compress, MatchesReachBackAcrossTheWholeWindow) {
    // A 300-byte random piece, repeated 8,191 bytes later behind filler without repeats; the
    // second copy lands after the text's first slide.
    const std::vector<uint8_t> piece = Random(300, 5);
    std::vector<uint8_t> source = piece;
    const std::vector<uint8_t> filler = NoRepeats(8191 - 300, 0x3000);
    source.insert(source.end(), filler.begin(), filler.end());
    source.insert(source.end(), piece.begin(), piece.end());
    int longest = 0;
    for (const Token& t : AllTokens(RoundTrip(source))) longest = std::max(longest, t.distance);
    EXPECT_EQ(longest, 8191);
}

TEST(Lh5Compress, RoundTripsVariedSources) {
    // Symbol alphabets with zero runs of 1, 2, 19 and more between the bytes used.
    std::vector<uint8_t> gaps = Random(3000, 3, 24);
    for (auto& b : gaps) b = static_cast<uint8_t>(b < 10 ? b : b < 22 ? b + 19 : b == 22 ? 42 : 45);
    std::vector<uint8_t> mixed = Words(20000, 8);
    const std::vector<uint8_t> noise = Random(20000, 9);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 3000, 0);
    const std::vector<uint8_t> words = Words(20000, 8);
    mixed.insert(mixed.end(), words.begin(), words.end());

    struct Case {
        std::string name;
        std::vector<uint8_t> source;
    };
    const Case cases[] = {
        {"two bytes", Bytes("ab")},
        {"three equal", Bytes("zzz")},
        {"zero runs", gaps},
        {"random", Random(40000, 1)},
        {"small alphabet", Random(50000, 2, 4)},
        {"words", Words(120000, 7)},
        {"mixed", mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = RoundTrip(c.source);
        EXPECT_EQ(p.problem, "");
    }
}

TEST(Lh5Compress, OutputIsPinnedOnLargerSources) {
    // Which of several equally long matches is reported (the finder's recent positions) and
    // every tie-break of the code builder show only in the exact bytes. These were recorded
    // from streams that lhasa and 7z extracted exactly; a change here changes the format.
    using corpus::Kind;
    struct Case {
        Kind kind;
        size_t size;
        size_t compressed;
        uint64_t hash;
    };
    const Case cases[] = {
        {Kind::Text, 200000, 64085, 13457561177426089794u},
        {Kind::Source, 100000, 26701, 14681089091536952405u},
        {Kind::Binary, 200000, 106466, 14891021399029802754u},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = Compress(corpus::Make(c.kind, c.size));
        EXPECT_EQ(stream.size(), c.compressed) << corpus::Name(c.kind);
        EXPECT_EQ(Fnv1a(stream), c.hash) << corpus::Name(c.kind);
    }
}

TEST(Lh5Compress, OutputIsPinnedOnAPeriodicSource) {
    // A 300-byte period with a differing byte every 997 positions, then a run: full 256-byte
    // matches whose new leaves replace old ones (also directly under a root), and searches
    // that start from replaced leaves and follow their links. Recorded like the streams above.
    std::vector<uint8_t> source;
    for (int i = 0; i < 60000; ++i) source.push_back(static_cast<uint8_t>(i % 997 == 0 ? 0xFF : i % 300 * 7 % 251));
    source.insert(source.end(), 3000, 'a');
    const std::vector<uint8_t> stream = Compress(source);
    EXPECT_EQ(stream.size(), 741u);
    EXPECT_EQ(Fnv1a(stream), 8242020680088542160u);
    EXPECT_EQ(RoundTrip(source).problem, "");
}

TEST(Lh5Compress, RoundTripsManySmallSources) {
    // Short sources end inside the first window: matches must be cut where the source ends.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const size_t size = seed * 7 % 600;
        const int alphabet = 1 + static_cast<int>(seed % 5) * (seed % 3 == 0 ? 50 : 1);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Parsed p = RoundTrip(Random(size, seed, alphabet));
        ASSERT_EQ(p.problem, "");
    }
}

TEST(Lh5Compress, OutputLimitStopsTheRun) {
    // Random bytes do not shrink; with no margin the output passes the source size.
    EXPECT_THROW(Compress(Random(5000, 4), 0), EUnableToCompress);
}

}  // namespace
}  // namespace presetup
