// The LZH decoder: hand-made streams, damaged streams (decoded to the expected size and left
// to the checksum), and the plain reference decoder, which reads with a 16-bit bit buffer, one
// byte whenever 8 or fewer bits are left, and writes byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/arkive.h"
#include "codecs/codec_io.h"
#include "codecs/lzh.h"
#include "codecs/lzh_tree.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/shared/reference_lzh.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lzh_codes.h"
#include "tests/support/text_bytes.h"

namespace presetup {
namespace {

using namespace lzh;
using test::Checksum;
using test::CodeOf;
using test::CompressWith;
using test::ExpandWith;
using test::PackBits;

TEST(LzhExpand, DecodesHandMadeStreams) {
    TLzhCodeTree tree;
    tree.InitCodeTree();
    // First symbol: match of length 5 (symbol 258) at position 0 (000 + 000000): copies the
    // spaces the ring starts with.
    const std::string matchAtStart = CodeOf(tree, 258) + "000" + "000000";
    EXPECT_EQ(ExpandWith(kMethodLZH, PackBits(matchAtStart), 5).bytes, std::vector<uint8_t>(5, ' '));

    // 'x', then a match of 60 at position 0: the copy overlaps its own output.
    const std::string literal = CodeOf(tree, 'x');
    tree.UpdateCodeTree('x');
    const std::string overlap = literal + CodeOf(tree, 313) + "000" + "000000";
    EXPECT_EQ(ExpandWith(kMethodLZH, PackBits(overlap), 61).bytes, std::vector<uint8_t>(61, 'x'));
}

TEST(LzhExpand, ZeroExpectedSizeReadsNothing) {
    TArkive arkive;
    int events = 0;
    arkive.OnShowProgress = [&](int32_t&) { ++events; };
    TMemoryStream in(std::vector<uint8_t>{0xE6, 0x80}), out;
    int32_t sum = -1;
    arkive.RunCodec(out, in, 2, 0, kMethodLZH, sum, pmExpand, false);
    EXPECT_EQ(events, 0);  // no refill happened
    EXPECT_EQ(in.Position(), 0);
    EXPECT_TRUE(out.Bytes().empty());
    EXPECT_EQ(sum, 0);
}

// Output of a damaged stream: at least the expected size, at most 59 more (a match cut off at
// the end), and a checksum that no longer fits the source.
void ExpectDamageCaught(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& source) {
    const auto out = ExpandWith(kMethodLZH, stream, static_cast<int32_t>(source.size()));
    EXPECT_GE(out.bytes.size(), source.size());
    EXPECT_LE(out.bytes.size(), source.size() + 59);
    EXPECT_EQ(out.checksum, Checksum(out.bytes));
    EXPECT_NE(out.checksum, Checksum(source));
}

TEST(LzhExpand, TruncatedStreamsDecodeToTheExpectedSize) {
    const auto source = corpus::Make(corpus::Kind::Source, 30000);
    const auto stream = CompressWith(kMethodLZH, source).bytes;
    for (size_t keep : {size_t{0}, size_t{1}, stream.size() / 2, stream.size() - 2}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(keep));
        ExpectDamageCaught(cut, source);
        if (keep > 100) {  // what came before the cut is intact
            const auto out = ExpandWith(kMethodLZH, cut, static_cast<int32_t>(source.size())).bytes;
            EXPECT_TRUE(std::equal(source.begin(), source.begin() + static_cast<ptrdiff_t>(keep), out.begin()));
        }
    }
}

TEST(LzhExpand, CorruptedStreamsDecodeToTheExpectedSize) {
    const auto source = corpus::Make(corpus::Kind::Text, 30000);
    const auto stream = CompressWith(kMethodLZH, source).bytes;
    for (size_t at : {size_t{0}, size_t{7}, stream.size() / 3, stream.size() - 1}) {
        SCOPED_TRACE(at);
        auto bad = stream;
        bad[at] ^= 0x5A;
        ExpectDamageCaught(bad, source);
    }
}

TEST(LzhExpand, ArbitraryBytesStayInBounds) {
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
        const auto out = ExpandWith(kMethodLZH, garbage, want);
        ASSERT_GE(out.bytes.size(), static_cast<size_t>(want));
        ASSERT_LE(out.bytes.size(), static_cast<size_t>(want) + 59);
    }
}

struct Outcome {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> destAtEvent;  // destination size when each progress event ran
};

// Runs the decoder; the handler cancels the event numbered cancelAt (1-based, 0: never).
template <typename Decoder>
Outcome Decode(Decoder decode, const std::vector<uint8_t>& stream, int32_t expected, int cancelAt) {
    TMemoryStream in(stream), out;
    Outcome o;
    TCodecSettings settings;
    settings.OnShowProgress = [&](int32_t& p) {
        o.destAtEvent.push_back(out.Size());
        if (static_cast<int>(o.destAtEvent.size()) == cancelAt) p = -1;
    };
    {
        TCodecRun run(out, in, static_cast<int32_t>(stream.size()), pmExpand, false, settings);
        decode(run, expected);
        run.Flush();
    }
    o.bytes = out.Bytes();
    return o;
}

// The fast decoder reads ahead and writes in stretches; where that could show (cancelled
// refills, the end of the input, what the destination holds when a progress event runs), it
// must behave as the plain one.
TEST(LzhExpand, BehavesLikeThePlainReader) {
    const auto source = corpus::Make(corpus::Kind::Binary, 120000, 5);
    const auto stream = CompressWith(kMethodLZH, source).bytes;
    const auto size = static_cast<int32_t>(source.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        int32_t expected;
        int cancelAt;
    };
    const Case cases[] = {
        {"whole stream", stream, size, 0},
        {"cancel at the first refill", stream, size, 1},
        {"cancel at the third refill", stream, size, 3},
        {"truncated mid-buffer", {stream.begin(), stream.begin() + 20001}, size, 0},
        {"truncated at a buffer's end", {stream.begin(), stream.begin() + 16384}, size, 0},
        {"expected size beyond the stream", stream, size + 5000, 0},
        {"short stream, cancelled", {stream.begin(), stream.begin() + 300}, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool comparable = false;
        const auto reference = [&](TCodecRun& run, int32_t expected) {
            comparable = reference::ReferenceExpandLZH(run, expected);
        };
        const Outcome plain = Decode(reference, c.stream, c.expected, c.cancelAt);
        ASSERT_TRUE(comparable);
        const Outcome fast = Decode(ExpandLZH, c.stream, c.expected, c.cancelAt);
        EXPECT_TRUE(fast.bytes == plain.bytes) << fast.bytes.size() << " vs " << plain.bytes.size();
        EXPECT_EQ(fast.destAtEvent, plain.destAtEvent);
    }
}

}  // namespace
}  // namespace presetup
