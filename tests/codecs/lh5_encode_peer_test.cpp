// The LH5 encoder's streams in LHA archives: the peer decoders (lhasa, 7z) extract exactly the
// source, and the compressed size stays within 1% of jLHA's own -lh5- encoder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/shared/corpus.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace presetup::test {
namespace {

using Inputs = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A random piece repeated 8,191 bytes later: a match across the whole window and a slide.
std::vector<uint8_t> FarRepeat() {
    std::vector<uint8_t> piece = corpus::Make(corpus::Kind::Random, 400, 11);
    std::vector<uint8_t> v = piece;
    for (int i = 0; v.size() < 8191; ++i) {  // no 3-byte repeats in the filler
        v.push_back(static_cast<uint8_t>(0x40 + (i >> 8)));
        v.push_back(static_cast<uint8_t>(i));
    }
    v.resize(8191);
    v.insert(v.end(), piece.begin(), piece.end());
    return v;
}

Inputs EncoderInputs() {
    using corpus::Kind;
    return {
        {"text.txt", corpus::Make(Kind::Text, 300000)},  // about 20 blocks
        {"source.c", corpus::Make(Kind::Source, 200000)},
        {"binary.exe", corpus::Make(Kind::Binary, 400000)},
        {"random.bin", corpus::Make(Kind::Random, 40000)},  // literals only, several blocks
        {"run.bin", std::vector<uint8_t>(70000, 0x61)},     // full-length matches at distance 1
        {"far.bin", FarRepeat()},
        {"one.txt", {'Q'}},  // single-code forms everywhere
    };
}

TEST(Lh5EncodePeer, LhasaAnd7zExtractExactly) {
    const bool lhasa = PeerAvailable("lhasa"), sevenzip = PeerAvailable("7z");
    if (!lhasa && !sevenzip) GTEST_SKIP() << "neither lhasa nor 7z is installed";
    TempDir dir;
    for (const auto& [name, bytes] : EncoderInputs()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stream = CompressWith(kMethodLH5, bytes).bytes;
        const std::string archive = dir.File(name + ".lzh");
        WriteFileBytes(archive, MakeLhaArchive("-lh5-", name, stream, bytes));
        if (lhasa) {
            const PeerResult r = RunPeer(PrintMemberCommand("lhasa", archive, name), dir.path());
            EXPECT_EQ(r.exitCode, 0) << "lhasa";
            EXPECT_TRUE(r.output == bytes) << "lhasa output differs";
        }
        if (sevenzip) {
            const PeerResult r = RunPeer(PrintMemberCommand("7z", archive, name), dir.path());
            EXPECT_EQ(r.exitCode, 0) << "7z";
            EXPECT_TRUE(r.output == bytes) << "7z output differs";
        }
    }
}

TEST(Lh5EncodePeer, SizeWithinOnePercentOfJlha) {
    if (!PeerAvailable("jlha")) GTEST_SKIP() << "jlha-utils is not installed";
    using corpus::Kind;
    const Inputs inputs = {
        {"text.txt", corpus::Make(Kind::Text, 300000)},
        {"source.c", corpus::Make(Kind::Source, 200000)},
        {"binary.exe", corpus::Make(Kind::Binary, 400000)},
    };
    TempDir dir;
    const auto members = PackWithJlha(inputs, dir.path());
    ASSERT_EQ(members.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].first);
        ASSERT_EQ(members[i].method, "-lh5-");
        const size_t ours = CompressWith(kMethodLH5, inputs[i].second).bytes.size();
        const size_t theirs = members[i].raw.size();
        EXPECT_LE(ours * 100, theirs * 101) << "ours " << ours << ", jLHA " << theirs;
    }
}

}  // namespace
}  // namespace presetup::test
