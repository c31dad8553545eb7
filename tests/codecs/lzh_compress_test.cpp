// The LZH encoder through TArkive::RunCodec: streams whose every bit is known, its output
// pinned on larger inputs, round trips over varied inputs, cancellation and the output limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/shared/reference_lzh.h"
#include "tests/support/codec_runner.h"
#include "tests/support/text_bytes.h"

namespace presetup {
namespace {

using test::Bytes;
using test::Cat;
using test::Checksum;
using test::CompressWith;
using test::ExpandWith;

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, size_t times) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(LzhCompress, KnownEncodings) {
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
        const auto packed = CompressWith(kMethodLZH, c.source);
        EXPECT_EQ(packed.bytes, c.stream);
        EXPECT_EQ(packed.checksum, Checksum(c.source));
        const auto unpacked = ExpandWith(kMethodLZH, c.stream, static_cast<int32_t>(c.source.size()));
        EXPECT_EQ(unpacked.bytes, c.source);
        EXPECT_EQ(unpacked.checksum, Checksum(c.source));
    }
}

TEST(LzhCompress, LeadingSpacesMatchTheInitialRing) {
    std::vector<uint8_t> source(64, ' ');
    for (char c : std::string("tail")) source.push_back(static_cast<uint8_t>(c));
    const auto packed = CompressWith(kMethodLZH, source).bytes;
    // Symbol 313 (length 60) 11000101, position 59: upper 0 -> 000, lower 111011.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0xC5);
    EXPECT_EQ(packed[1], 0x1D);
    EXPECT_EQ(packed[2] & 0x80, 0x80);
    EXPECT_EQ(ExpandWith(kMethodLZH, packed, static_cast<int32_t>(source.size())).bytes, source);
}

uint32_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

std::vector<uint8_t> Spaced() {
    const auto text = corpus::Make(corpus::Kind::Text, 50000, 9);
    std::vector<uint8_t> v(100 + text.size(), ' ');
    std::copy(text.begin(), text.end(), v.begin() + 100);
    return v;
}

// Period 4097, one past the ring, with a slow drift: long matches at the far edge.
std::vector<uint8_t> FarPeriodic() {
    std::vector<uint8_t> v(300000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i % 4097) * 13 ^ (i / 50000));
    return v;
}

// The encoder's exact output on larger inputs, pinned by size and hash. The streams were made
// by a straightforward, step-by-step implementation of the match finder; any faster finder
// must make exactly the same choices (longest match, most recent on the search path, node
// replacement at 60 bytes), which a decoder round trip alone cannot show.
TEST(LzhCompress, OutputIsPinnedOnLargerSources) {
    using corpus::Kind;
    struct Case {
        const char* name;
        std::vector<uint8_t> source;
        size_t size;
        uint32_t hash;
    };
    const Case cases[] = {
        {"text", corpus::Make(Kind::Text, 1 << 20, 7), 370829, 0x053666AD},
        {"source", corpus::Make(Kind::Source, 1 << 20, 7), 312954, 0x074A1BB9},
        {"binary", corpus::Make(Kind::Binary, 1 << 20, 7), 567246, 0x83D413E7},
        {"random", corpus::Make(Kind::Random, 100000, 7), 100168, 0xAB49309A},
        {"skewed", corpus::Skewed(200000, 99), 9955, 0x6401C5AB},
        {"spaces then text", Spaced(), 18158, 0x1A314FB0},
        {"far periodic", FarPeriodic(), 8885, 0x80F4C774},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = CompressWith(kMethodLZH, c.source).bytes;
        EXPECT_EQ(stream.size(), c.size);
        EXPECT_EQ(Fnv1a(stream), c.hash);
    }
}

std::vector<uint8_t> Periodic(size_t size, size_t period) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i % period) * 37 + 1);
    return v;
}

// The plain reference encoder, written step by step from the format, makes the same choices
// on every input: sources shorter than the look-ahead (whose unwritten ring positions take part
// in ties), matches into the initial spaces, long runs, matches at the far edge of the ring,
// codes past 16 bits, rebuilds of the code tree.
TEST(LzhCompress, WritesTheReferenceEncodersStream) {
    using corpus::Kind;
    const std::vector<uint8_t> sources[] = {
        {},
        {'a', 'b', 'a', 'b', 'a'},
        Bytes("abcabcabcabc"),
        std::vector<uint8_t>(61, 'z'),
        Spaced(),
        FarPeriodic(),
        corpus::Skewed(100000, 99),
        corpus::Make(Kind::Text, 300000, 7),
        corpus::Make(Kind::Source, 200000, 7),
        corpus::Make(Kind::Binary, 200000, 7),
        corpus::Make(Kind::Random, 20000, 7),
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.size());
        const auto stream = CompressWith(kMethodLZH, source).bytes;
        EXPECT_TRUE(stream == reference::ReferenceCompressLZH(source)) << "the streams differ";
    }
}

struct Sample {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Sample> Samples() {
    using corpus::Kind;
    return {
        {"empty", {}},
        {"one byte", {0x00}},
        {"run of 60", std::vector<uint8_t>(60, 'z')},
        {"run of 61", std::vector<uint8_t>(61, 'z')},
        {"run of 4096", std::vector<uint8_t>(4096, 0xFF)},
        {"under 60 bytes", Bytes("short text, shorter than the look-ahead")},
        {"spaces then text", Cat(std::vector<uint8_t>(100, ' '), corpus::Make(Kind::Text, 3000))},
        {"periodic 7", Periodic(20000, 7)},
        {"periodic 4095", Periodic(20000, 4095)},
        {"periodic 4097", Periodic(20000, 4097)},
        {"skewed", corpus::Skewed(60000, 99)},
        {"text", corpus::Make(Kind::Text, 150000)},
        {"source", corpus::Make(Kind::Source, 150000)},
        {"binary 2 MB", corpus::Make(Kind::Binary, 2 << 20)},
        {"random", corpus::Make(Kind::Random, 70000)},
    };
}

TEST(LzhCompress, RoundTripsEverySample) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        const auto packed = CompressWith(kMethodLZH, s.bytes);
        EXPECT_EQ(packed.checksum, Checksum(s.bytes));
        const auto unpacked = ExpandWith(kMethodLZH, packed.bytes, static_cast<int32_t>(s.bytes.size()));
        ASSERT_EQ(unpacked.bytes.size(), s.bytes.size());
        EXPECT_TRUE(unpacked.bytes == s.bytes);
        EXPECT_EQ(unpacked.checksum, Checksum(s.bytes));
    }
}

TEST(LzhCompress, CompressesWhatRepeats) {
    // A run costs one literal and about two bytes per 60; text well under its size.
    EXPECT_LT(CompressWith(kMethodLZH, std::vector<uint8_t>(4096, 0xFF)).bytes.size(), 4096u / 30);
    const auto text = corpus::Make(corpus::Kind::Text, 150000);
    EXPECT_LT(CompressWith(kMethodLZH, text).bytes.size(), text.size() / 2);
}

TEST(LzhCompress, CancelEndsTheStreamAfterAPrefix) {
    const auto source = corpus::Make(corpus::Kind::Text, 20000);
    TArkive arkive;
    arkive.CompressMargin = -1000;
    int events = 0;
    arkive.OnShowProgress = [&](int32_t& p) {
        if (++events == 2) p = -1;  // the refill of bytes 8192.. is cancelled
    };
    TMemoryStream in(source), out;
    int32_t sum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(source.size()), 0, kMethodLZH, sum, pmCompress, false);
    const std::vector<uint8_t> prefix(source.begin(), source.begin() + 8192);
    EXPECT_EQ(sum, Checksum(prefix));  // nothing taken after the cancel, so the sum fits
    EXPECT_EQ(ExpandWith(kMethodLZH, out.Bytes(), 8192).bytes, prefix);
}

TEST(LzhCompress, OutputLimitRaisesUnableToCompress) {
    const auto source = corpus::Make(corpus::Kind::Random, 5000);
    TArkive arkive;  // margin 0: the stream must stay within the source size
    TMemoryStream in(source), out;
    int32_t sum = 0;
    EXPECT_THROW(arkive.RunCodec(out, in, 5000, 0, kMethodLZH, sum, pmCompress, false), EUnableToCompress);
}

}  // namespace
}  // namespace presetup
