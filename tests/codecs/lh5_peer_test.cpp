// The LH5 decoder on streams that a peer encoder (jLHA's `lha a -o5`) makes live, and the peer
// decoders (lhasa, 7z, bsdtar) agreeing with it on the committed peer-made streams.
#include <gtest/gtest.h>

#include <string>

#include "archive/arkive.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace presetup::test {
namespace {

const std::string kVectors = std::string(PRESETUP_SOURCE_DIR) + "/tests/vectors/lh5/jlha-o5.lzh";

std::vector<uint8_t> Decode(const LhaMember& m) {
    return ExpandWith(kMethodLH5, m.raw, static_cast<int32_t>(m.originalSize)).bytes;
}

// Inputs that make the encoder use long matches, far distances, many blocks and rare symbols.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Inputs() {
    uint32_t x = 7;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 16; };
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string w;
        for (uint32_t k = 0, n = 2 + next() % 9; k < n; ++k) w += static_cast<char>('a' + next() % 26);
        words.push_back(w);
    }
    std::vector<uint8_t> text;
    while (text.size() < 300000) {
        const std::string& w = words[(next() % 300) * (next() % 300) / 300];  // skewed word use
        text.insert(text.end(), w.begin(), w.end());
        text.push_back(next() % 12 == 0 ? '\n' : ' ');
    }
    std::vector<uint8_t> binary;
    while (binary.size() < 120000) {
        const uint32_t k = next() % 10;
        if (k < 3) {
            binary.insert(binary.end(), 1 + next() % 600, static_cast<uint8_t>(next()));
        } else if (k < 7 && binary.size() > 8192) {
            const size_t from = binary.size() - 1 - next() % 8192;
            for (uint32_t i = 0, n = 3 + next() % 300; i < n; ++i) binary.push_back(binary[from + i]);
        } else {
            for (uint32_t i = 0, n = 1 + next() % 64; i < n; ++i) binary.push_back(static_cast<uint8_t>(next()));
        }
    }
    std::vector<uint8_t> sparse(70000, 0);
    for (size_t i = 0; i < sparse.size(); i += 1 + next() % 2000) sparse[i] = static_cast<uint8_t>(next());
    return {{"text.txt", text},
            {"binary.bin", binary},
            {"sparse.bin", sparse},
            {"one.txt", {'Q'}},
            {"short.txt", {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', '\n'}}};
}

TEST(Lh5Peer, JlhaStreamsDecodeExactly) {
    if (!PeerAvailable("jlha")) GTEST_SKIP() << "jlha-utils is not installed";
    TempDir dir;
    const auto inputs = Inputs();
    const auto members = PackWithJlha(inputs, dir.path());
    ASSERT_EQ(members.size(), inputs.size());
    int lh5 = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(members[i].name, inputs[i].first);
        if (members[i].method != "-lh5-") continue;  // stored when packing does not pay
        ++lh5;
        EXPECT_EQ(Decode(members[i]), inputs[i].second);
    }
    EXPECT_GE(lh5, 3);  // the three large inputs at least
}

// The same peer-made streams through every peer decoder: each must agree with this one.
TEST(Lh5Peer, PeerDecodersAgreeOnPeerMadeStreams) {
    const auto members = ReadLhaArchive(ReadFileBytes(kVectors));
    int ran = 0;
    for (const char* program : kMemberPrinters) {
        if (!PeerAvailable(program)) continue;
        ++ran;
        for (const LhaMember& m : members) {
            SCOPED_TRACE(std::string(program) + " " + m.name);
            const PeerResult r = RunPeer(PrintMemberCommand(program, kVectors, m.name), ".");
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.output, Decode(m));
        }
    }
    if (ran == 0) GTEST_SKIP() << "none of lhasa, 7z, bsdtar is installed";
}

}  // namespace
}  // namespace presetup::test
