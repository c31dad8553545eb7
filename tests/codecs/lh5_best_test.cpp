// The LH5 encoder that chooses by cost: its streams are in the one form the defined encoder
// writes (the strict reference parse accepts them) and decode to the source, on the edge shapes
// of the format and across the encoder's segments; they are smaller than the defined encoder's
// on compressible data and not larger on random data; blocks end where the data change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "codecs/codec_io.h"
#include "codecs/lh5_block.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/shared/reference_lh5.h"
#include "tests/support/codec_runner.h"
#include "tests/support/text_bytes.h"

namespace presetup {
namespace {

using corpus::Kind;
using test::Cat;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& source, bool best, int32_t margin = -1000000) {
    TMemoryStream in(source), out;
    TArkive arkive;
    arkive.CompressMargin = margin;  // negative: a tiny source may grow
    arkive.CompressBest = best;
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(source.size()), 0, kMethodLH5, sum, pmCompress, false);
    return out.Bytes();
}

// The strict parse of the best stream, after checking it against the source both ways.
reference::Lh5Parse RoundTrip(const std::vector<uint8_t>& source) {
    const std::vector<uint8_t> stream = Compress(source, true);
    reference::Lh5Parse parsed = reference::ReferenceParseLH5(stream, source.size());
    EXPECT_EQ(parsed.problem, "") << "the stream is not in the encoder's one form";
    EXPECT_TRUE(parsed.bytes == source) << "token reader: round trip differs";
    const auto expanded = test::ExpandWith(kMethodLH5, stream, static_cast<int32_t>(source.size()));
    EXPECT_TRUE(expanded.bytes == source) << "decoder: round trip differs";
    return parsed;
}

// n bytes of a random piece of period bytes, repeated.
std::vector<uint8_t> Periodic(size_t period, size_t n) {
    const std::vector<uint8_t> piece = corpus::Make(Kind::Random, period, 5);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = piece[i % period];
    return v;
}

TEST(Lh5Best, RoundTripsEdgeShapesAndLongSources) {
    struct Case {
        std::string what;
        std::vector<uint8_t> source;
    };
    const Case cases[] = {
        {"one byte", {'Q'}},
        {"three bytes", {'a', 'b', 'a'}},
        {"all equal", std::vector<uint8_t>(70000, 0x61)},  // full-length matches at distance 1
        {"random", corpus::Make(Kind::Random, 40000)},
        {"8 KB periodic", Periodic(8192, 50000)},    // the period is just out of reach
        {"16 KB periodic", Periodic(16384, 50000)},  // no match within the window at all
        {"8191 periodic", Periodic(8191, 50000)},    // matches at the farthest distance
        {"skewed", corpus::Skewed(60000, 7)},        // codes of 16 bits
        // Past several segments, with a run across a segment end.
        {"text, run, binary",
         Cat(Cat(corpus::Make(Kind::Text, 300000), std::vector<uint8_t>(3000, 0)), corpus::Make(Kind::Binary, 500000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& block : RoundTrip(c.source).blocks) EXPECT_LE(block.tokens.size(), 65535u);
    }
    EXPECT_TRUE(Compress({}, true).empty()) << "an empty source gives no block";
}

TEST(Lh5Best, SmallerThanTheDefinedEncoderAndNotLargerOnRandom) {
    struct Case {
        Kind kind;
        double atMost;  // of the defined encoder's size
    };
    const Case cases[] = {
        {Kind::Text, 0.96},
        {Kind::Source, 0.96},
        {Kind::Binary, 0.975},
        {Kind::Random, 1.0},  // literals only: small blocks would only add headers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(corpus::Name(c.kind));
        const std::vector<uint8_t> source = corpus::Make(c.kind, 300000);
        const double defined = static_cast<double>(Compress(source, false).size());
        const double best = static_cast<double>(Compress(source, true).size());
        EXPECT_LE(best, c.atMost * defined) << best / defined;
    }
}

TEST(Lh5Best, BlockEndsWhereTheDataChange) {
    // Words, then random bytes: one code for both costs more than a block header.
    const std::vector<uint8_t> words = corpus::Make(Kind::Text, 40000);
    const reference::Lh5Parse parsed = RoundTrip(Cat(words, corpus::Make(Kind::Random, 40000)));
    size_t at = 0;
    size_t nearest = SIZE_MAX;
    for (const auto& block : parsed.blocks) {
        for (const auto& t : block.tokens) at += t.symbol < 256 ? 1 : static_cast<size_t>(t.symbol - 253);
        nearest = std::min(nearest, at > words.size() ? at - words.size() : words.size() - at);
    }
    EXPECT_LE(nearest, 1500u) << "no block ends near byte " << words.size();
}

TEST(Lh5Best, BlockSizeFromCountsIsTheWrittenSize) {
    // Block ends are priced from counts alone: the price must be the block's bits, tables
    // included, for real tables and for the single-code forms.
    struct Case {
        std::string what;
        int literals;  // distinct literal bytes, 0: none
        int lengths;   // distinct match lengths, 0: no matches
        int slots;     // distinct distance slots
        int tokens;
    };
    const Case cases[] = {
        {"mixed", 200, 60, 14, 30000},
        {"one literal", 1, 0, 0, 5000},
        {"one match symbol, one slot", 0, 1, 1, 700},
        {"matches in one slot", 50, 20, 1, 4000},
        {"full block", 256, 254, 14, 65535},
    };
    TMemoryStream in, out;
    TCodecRun run(out, in, 0, pmCompress, false, TCodecSettings{});
    const auto writer = std::make_unique<TLh5BlockWriter<kLh5LargeTokenBufSize>>(run);
    std::mt19937 random(7);
    for (const Case& c : cases) {
        uint32_t symbols[Lh5NumSymbols] = {};
        uint32_t slots[Lh5NumDistSlots] = {};
        writer->ClearCounts();
        TLh5TokenCursor at;
        for (int k = 0; k < c.tokens; ++k) {
            const bool match = c.lengths > 0 && (c.literals == 0 || random() % 3 == 0);
            if (!match) {
                const unsigned b = random() % c.literals * 3 % 256;
                ++symbols[b];
                writer->PutToken(at, b, 0);
                continue;
            }
            const unsigned symbol = 256 + random() % c.lengths * 5 % 254;
            const int slot = 13 - static_cast<int>(random() % c.slots);
            const auto p = static_cast<uint16_t>(slot < 2 ? slot : (1 << (slot - 1)) + random() % (1 << (slot - 1)));
            ++symbols[symbol];
            ++slots[slot];
            writer->PutToken(at, symbol, p);
        }
        const int64_t written = writer->BlockBits();
        EXPECT_EQ(writer->BlockBitsOf(symbols, slots), written) << c.what;
    }
}

TEST(Lh5Best, OutputIsPinned) {
    // The parse follows from floating-point costs: these bytes, the same from the Linux build
    // and from the Windows build under Wine, show that no host's arithmetic or C library
    // changes the stream. A change of the encoder's choices changes them too.
    struct Case {
        Kind kind;
        size_t size;
        size_t compressed;
        uint64_t hash;
    };
    const Case cases[] = {
        {Kind::Text, 200000, 60369, 13974346954065806597u},
        {Kind::Source, 100000, 25133, 3457348258132755633u},
        {Kind::Binary, 300000, 154131, 6876891808789502763u},  // past a segment's end
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = Compress(corpus::Make(c.kind, c.size), true);
        EXPECT_EQ(stream.size(), c.compressed) << corpus::Name(c.kind);
        EXPECT_EQ(test::Fnv1a(stream), c.hash) << corpus::Name(c.kind);
    }
}

TEST(Lh5Best, OutputLimitStopsTheRun) {
    EXPECT_THROW(Compress(corpus::Make(Kind::Random, 5000), true, 0), EUnableToCompress);
}

}  // namespace
}  // namespace presetup
