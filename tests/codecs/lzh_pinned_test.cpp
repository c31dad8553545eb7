// The encoder's exact output on larger inputs, pinned by size and hash. The streams were made
// by a straightforward, step-by-step implementation of the match finder; any faster finder
// must make exactly the same choices (longest match, most recent on the search path, node
// replacement at 60 bytes), which a decoder round trip alone cannot show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/corpus.h"
#include "tests/support/codec_runner.h"

namespace presetup {
namespace {

constexpr int kLZH = 2;

uint32_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

std::vector<uint8_t> Skewed(size_t size) {
    std::vector<uint8_t> v(size);
    uint32_t x = 99;
    for (uint8_t& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(__builtin_ctz((x >> 4) | 0x8000000));
    }
    return v;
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

TEST(LzhPinnedStreams, EncoderChoicesAreUnchanged) {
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
        {"skewed", Skewed(200000), 9955, 0x6401C5AB},
        {"spaces then text", Spaced(), 18158, 0x1A314FB0},
        {"far periodic", FarPeriodic(), 8885, 0x80F4C774},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = test::CompressWith(kLZH, c.source).bytes;
        EXPECT_EQ(stream.size(), c.size);
        EXPECT_EQ(Fnv1a(stream), c.hash);
    }
}

} // namespace
} // namespace presetup
