// LZH through TArkive::RunCodec: round trips over varied inputs, damaged streams (decoded to
// the expected size and left to the checksum), cancellation and the output limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "bench/corpus.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"

namespace presetup {
namespace {

using test::CompressWith;
using test::ExpandWith;

constexpr int kLZH = 2;

// The sum of the bytes modulo 2^32, as the entry checksum counts them.
int32_t ByteSum(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<int32_t>(sum);
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Periodic(size_t size, size_t period) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i % period) * 37 + 1);
    return v;
}

// Byte n with probability about 2^-(n+1): long codes for the rare values.
std::vector<uint8_t> Skewed(size_t size) {
    std::vector<uint8_t> v(size);
    uint32_t x = 99;
    for (uint8_t& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(__builtin_ctz((x >> 4) | 0x8000000));
    }
    return v;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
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
        {"spaces then text", Concat(std::vector<uint8_t>(100, ' '), corpus::Make(Kind::Text, 3000))},
        {"periodic 7", Periodic(20000, 7)},
        {"periodic 4095", Periodic(20000, 4095)},
        {"periodic 4097", Periodic(20000, 4097)},
        {"skewed", Skewed(60000)},
        {"text", corpus::Make(Kind::Text, 150000)},
        {"source", corpus::Make(Kind::Source, 150000)},
        {"binary 2 MB", corpus::Make(Kind::Binary, 2 << 20)},
        {"random", corpus::Make(Kind::Random, 70000)},
    };
}

TEST(LzhRoundTrip, RestoresEverySample) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        const auto packed = CompressWith(kLZH, s.bytes);
        EXPECT_EQ(packed.checksum, ByteSum(s.bytes));
        const auto unpacked = ExpandWith(kLZH, packed.bytes, static_cast<int32_t>(s.bytes.size()));
        ASSERT_EQ(unpacked.bytes.size(), s.bytes.size());
        EXPECT_TRUE(unpacked.bytes == s.bytes);
        EXPECT_EQ(unpacked.checksum, ByteSum(s.bytes));
    }
}

TEST(LzhRoundTrip, CompressesWhatRepeats) {
    // A run costs one literal and about two bytes per 60; text well under its size.
    EXPECT_LT(CompressWith(kLZH, std::vector<uint8_t>(4096, 0xFF)).bytes.size(), 4096u / 30);
    const auto text = corpus::Make(corpus::Kind::Text, 150000);
    EXPECT_LT(CompressWith(kLZH, text).bytes.size(), text.size() / 2);
}

// Output of a damaged stream: at least the expected size, at most 59 more (a match cut off at
// the end), and a checksum that no longer fits the source.
void ExpectDamageCaught(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& source) {
    const auto out = ExpandWith(kLZH, stream, static_cast<int32_t>(source.size()));
    EXPECT_GE(out.bytes.size(), source.size());
    EXPECT_LE(out.bytes.size(), source.size() + 59);
    EXPECT_EQ(out.checksum, ByteSum(out.bytes));
    EXPECT_NE(out.checksum, ByteSum(source));
}

TEST(LzhDamagedStreams, TruncatedStreamsDecodeToTheExpectedSize) {
    const auto source = corpus::Make(corpus::Kind::Source, 30000);
    const auto stream = CompressWith(kLZH, source).bytes;
    for (size_t keep : {size_t{0}, size_t{1}, stream.size() / 2, stream.size() - 2}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(keep));
        ExpectDamageCaught(cut, source);
        if (keep > 100) {  // what came before the cut is intact
            const auto out = ExpandWith(kLZH, cut, static_cast<int32_t>(source.size())).bytes;
            EXPECT_TRUE(std::equal(source.begin(), source.begin() + static_cast<ptrdiff_t>(keep), out.begin()));
        }
    }
}

TEST(LzhDamagedStreams, CorruptedStreamsDecodeToTheExpectedSize) {
    const auto source = corpus::Make(corpus::Kind::Text, 30000);
    const auto stream = CompressWith(kLZH, source).bytes;
    for (size_t at : {size_t{0}, size_t{7}, stream.size() / 3, stream.size() - 1}) {
        SCOPED_TRACE(at);
        auto bad = stream;
        bad[at] ^= 0x5A;
        ExpectDamageCaught(bad, source);
    }
}

TEST(LzhDamagedStreams, ArbitraryBytesStayInBounds) {
    // Garbage of every kind, including runs of 1 bits (the longest codes, the farthest
    // positions) and streams far shorter than what is asked of them.
    uint32_t x = 7;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> garbage(static_cast<size_t>(round * 37 % 700));
        for (uint8_t& b : garbage) {
            x = x * 1664525u + 1013904223u;
            b = round % 4 == 0 ? 0xFF : static_cast<uint8_t>(x >> 24);
        }
        const int32_t want = 1 + round * 911 % 20000;
        const auto out = ExpandWith(kLZH, garbage, want);
        ASSERT_GE(out.bytes.size(), static_cast<size_t>(want));
        ASSERT_LE(out.bytes.size(), static_cast<size_t>(want) + 59);
    }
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
    arkive.RunCodec(out, in, static_cast<int32_t>(source.size()), 0, kLZH, sum, pmCompress, false);
    const std::vector<uint8_t> prefix(source.begin(), source.begin() + 8192);
    EXPECT_EQ(sum, ByteSum(prefix));  // nothing taken after the cancel, so the sum fits
    EXPECT_EQ(ExpandWith(kLZH, out.Bytes(), 8192).bytes, prefix);
}

TEST(LzhCompress, OutputLimitRaisesUnableToCompress) {
    const auto source = corpus::Make(corpus::Kind::Random, 5000);
    TArkive arkive;  // margin 0: the stream must stay within the source size
    TMemoryStream in(source), out;
    int32_t sum = 0;
    EXPECT_THROW(arkive.RunCodec(out, in, 5000, 0, kLZH, sum, pmCompress, false), EUnableToCompress);
}

} // namespace
} // namespace presetup
