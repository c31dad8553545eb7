// ExpandLZH against a plain decoder that reads with a 16-bit bit buffer, one byte whenever 8
// or fewer bits are left, and writes byte by byte. The fast decoder reads ahead and writes in
// stretches; where that could show (cancelled refills, the end of the input, what the
// destination holds when a progress event runs), both must behave the same.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/codec_io.h"
#include "bench/corpus.h"
#include "codecs/lzh.h"
#include "codecs/lzh_tree.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"

namespace presetup {
namespace {

using namespace lzh;

void PlainExpand(CodecRun& run, int32_t expectedSize) {
    if (expectedSize <= 0) return;
    auto tree = std::make_unique<TLzhCodeTree>();
    tree->InitCodeTree();
    std::vector<uint8_t> ring(RingSize, 0);
    std::memset(ring.data(), ' ', RingStart);
    unsigned r = RingStart;
    uint16_t bits = 0;
    unsigned count = 0;
    // One byte when 8 or fewer bits are left; code reads see 0 for a byte that arrives with
    // InputExhausted set.
    const auto refill = [&](bool code) {
        if (count <= 8) {
            unsigned b = run.GetInputByte();
            if (code && run.InputExhausted()) b = 0;
            bits = static_cast<uint16_t>(bits | (b << (8 - count)));
            count += 8;
        }
    };
    const auto take = [&](unsigned n, bool code) {
        refill(code);
        const unsigned v = bits >> (16 - n);
        bits = static_cast<uint16_t>(bits << n);
        count -= n;
        return v;
    };
    int32_t produced = 0;
    const auto put = [&](uint8_t b) {
        run.PutOutputByte(b);
        ring[r] = b;
        r = (r + 1) & RingMask;
        ++produced;
    };
    while (produced < expectedSize) {
        unsigned k = tree->Child[RootNode];
        while (k < TreeSize) k = tree->Child[k + take(1, false)];
        const unsigned s = k - TreeSize;
        tree->UpdateCodeTree(s);
        if (s < 256) {
            put(static_cast<uint8_t>(s));
            continue;
        }
        const unsigned lead = take(8, true);
        const unsigned n = PosTables.PosLenByByte[lead] - 2u;
        const unsigned p = PosTables.PosHighByByte[lead] * 64u + (((lead << n) | take(n, true)) & 63u);
        const unsigned from = (r - p - 1) & RingMask;
        for (unsigned i = 0; i < s - 253; ++i) put(ring[(from + i) & RingMask]);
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
    CodecSettings settings;
    settings.OnShowProgress = [&](int32_t& p) {
        o.destAtEvent.push_back(out.Size());
        if (static_cast<int>(o.destAtEvent.size()) == cancelAt) p = -1;
    };
    {
        CodecRun run(out, in, static_cast<int32_t>(stream.size()), pmExpand, false, settings);
        decode(run, expected);
        run.Flush();
    }
    o.bytes = out.Bytes();
    return o;
}

TEST(LzhReader, BehavesLikeThePlainReader) {
    const auto source = corpus::Make(corpus::Kind::Binary, 120000, 5);
    const auto stream = test::CompressWith(2, source).bytes;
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
        const Outcome plain = Decode(PlainExpand, c.stream, c.expected, c.cancelAt);
        const Outcome fast = Decode(ExpandLZH, c.stream, c.expected, c.cancelAt);
        EXPECT_TRUE(fast.bytes == plain.bytes) << fast.bytes.size() << " vs " << plain.bytes.size();
        EXPECT_EQ(fast.destAtEvent, plain.destAtEvent);
    }
}

} // namespace
} // namespace presetup
