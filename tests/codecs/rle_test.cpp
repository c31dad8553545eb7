// The RLE codec through RunCodec: the stream's defining examples in both directions.
#include <gtest/gtest.h>

#include "archive/errors.h"
#include "archive/arkive.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"
#include "tests/support/text_bytes.h"

namespace presetup::test {
namespace {

std::vector<uint8_t> Repeat(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

// Every pair compresses exactly so and expands back.
TEST(Rle, CompressesToTheDefinedStreamAndBack) {
    struct Case {
        const char* what;
        std::vector<uint8_t> plain, packed;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {0x41}, {0x41}},
        {"pair costs no marker", {0x41, 0x41}, {0x41, 0x41}},
        {"triple", {0x41, 0x41, 0x41}, {0x41, 0x94, 0x03}},
        {"zero pair at the start is no continuation", {0x00, 0x00}, {0x00, 0x00}},
        {"zero triple at the start", {0x00, 0x00, 0x00}, {0x00, 0x94, 0x03}},
        {"marker", {0x94}, {0x94, 0x00}},
        {"marker pair forms no run", {0x94, 0x94}, {0x94, 0x00, 0x94, 0x00}},
        {"marker after a run", {0x41, 0x41, 0x41, 0x94}, {0x41, 0x94, 0x03, 0x94, 0x00}},
        {"255 is one token", Repeat(255, 0x41), {0x41, 0x94, 0xFF}},
        {"256th byte is a literal", Repeat(256, 0x41), {0x41, 0x94, 0xFF, 0x41}},
        {"257", Repeat(257, 0x41), {0x41, 0x94, 0xFF, 0x41, 0x41}},
        {"258", Repeat(258, 0x41), {0x41, 0x94, 0xFF, 0x41, 0x94, 0x03}},
        {"runs back to back", {1, 1, 1, 2, 2, 2, 2, 3}, {1, 0x94, 3, 2, 0x94, 4, 3}},
        {"run then pair then single", {7, 7, 7, 7, 8, 8, 9}, {7, 0x94, 4, 8, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CodecOutput packed = CompressWith(kMethodRLE, c.plain);
        EXPECT_EQ(packed.bytes, c.packed);
        const CodecOutput plain = ExpandWith(kMethodRLE, c.packed, static_cast<int32_t>(c.plain.size()));
        EXPECT_EQ(plain.bytes, c.plain);
        int32_t sum = 0;
        for (uint8_t b : c.plain) sum += b;
        EXPECT_EQ(packed.checksum, sum);  // compressing: the sum of the source bytes
        EXPECT_EQ(plain.checksum, sum);   // expanding: the sum of the bytes written
    }
}

// Streams no compressor writes still decode by the token rules.
TEST(Rle, ExpandsTokensTheCompressorNeverWrites) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packed, plain;
    };
    const Case cases[] = {
        {"count 1 writes nothing", {0x94, 0x01}, {}},
        {"count 2 repeats once", {0x41, 0x94, 0x02}, {0x41, 0x41}},
        {"trailing lone marker", {0x41, 0x94}, {0x41, 0x94}},
        {"run token before any byte repeats 0", {0x94, 0x03}, {0x00, 0x00}},
        {"run token after a run token repeats the marker", {0x41, 0x94, 0x03, 0x94, 0x02}, {0x41, 0x41, 0x41, 0x94}},
        {"literal marker then run repeats the marker", {0x94, 0x00, 0x94, 0x03}, {0x94, 0x94, 0x94}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpandWith(kMethodRLE, c.packed, 0).bytes, c.plain);
    }
}

// Larger mixed data across buffer boundaries, where the state must survive refills and spills.
TEST(Rle, RoundTripsAcrossBuffers) {
    std::vector<uint8_t> plain;
    uint32_t x = 1;
    while (plain.size() < 40000) {
        x = x * 1664525u + 1013904223u;
        const uint8_t b = (x >> 28) < 3 ? 0x94 : static_cast<uint8_t>(x >> 24);
        plain = Cat(std::move(plain), Repeat(1 + (x >> 8) % ((x >> 20) % 4 == 0 ? 300 : 3), b));
    }
    const CodecOutput packed = CompressWith(kMethodRLE, plain);
    EXPECT_LT(packed.bytes.size(), plain.size());
    EXPECT_EQ(ExpandWith(kMethodRLE, packed.bytes, static_cast<int32_t>(plain.size())).bytes, plain);
}

// A run cancelled through the progress event ends the input there. Compressing, an open run
// is still closed, exactly as at the end of the input; expanding, a marker whose count was to
// come with the cancelled refill reads it as 0: one literal marker.
TEST(Rle, CancelEndsBothDirections) {
    auto cancelAtSecondRefill = [](TArkive& arkive) {
        arkive.OnShowProgress = [n = 0](int32_t& p) mutable {
            if (++n == 2) p = -1;  // after the first 8,192 bytes
        };
    };
    {
        TArkive arkive;
        cancelAtSecondRefill(arkive);
        TMemoryStream source(Repeat(10000, 0x41)), dest;
        int32_t sum = 0;
        arkive.RunCodec(dest, source, 10000, 0, kMethodRLE, sum, pmCompress, false);
        EXPECT_EQ(dest.Bytes(), CompressWith(kMethodRLE, Repeat(8192, 0x41)).bytes);
        EXPECT_EQ(dest.Bytes().back(), 32);  // 8192 = 1 + 32 x 255 + 32: the last run, 32 long
    }
    {
        std::vector<uint8_t> packed = Cat(Repeat(8191, 0x42), {0x94, 0x05});  // the count in the next buffer
        packed = Cat(std::move(packed), Repeat(2000, 0x43));
        TArkive arkive;
        cancelAtSecondRefill(arkive);
        TMemoryStream source(packed), dest;
        int32_t sum = 0;
        arkive.RunCodec(dest, source, static_cast<int32_t>(packed.size()), 0, kMethodRLE, sum, pmExpand, false);
        EXPECT_EQ(dest.Bytes(), Cat(Repeat(8191, 0x42), {0x94}));
    }
}

// Doubling marker bytes meets the output limit of the run.
TEST(Rle, GrowthPastTheLimitRaises) {
    TArkive arkive;
    TMemoryStream source(Repeat(100, 0x94)), dest;
    int32_t sum = 0;
    EXPECT_THROW(arkive.RunCodec(dest, source, 100, 0, kMethodRLE, sum, pmCompress, false), EUnableToCompress);
}

}  // namespace
}  // namespace presetup::test
