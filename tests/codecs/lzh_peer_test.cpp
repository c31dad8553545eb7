// LZH against the public -lh1- tools: lhasa must extract what CompressLZH writes, and
// ExpandLZH must restore what jLHA's -lh1- encoder writes (committed streams and live ones).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/shared/corpus.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace presetup::test {
namespace {

const std::string kJlhaJar = "/usr/share/java/jlha.jar";
const std::string kVectors = std::string(PRESETUP_SOURCE_DIR) + "/tests/vectors/lzh/";

struct Sample {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Sample> Samples() {
    using corpus::Kind;
    std::vector<uint8_t> spaced(150, ' ');
    const auto text = corpus::Make(Kind::Text, 5000, 3);
    spaced.insert(spaced.end(), text.begin(), text.end());
    std::vector<uint8_t> periodic(30000);
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<uint8_t>(i % 4097 * 13);
    return {
        {"one.bin", {0x41}},
        {"spaces.txt", spaced},  // matches into the initial ring
        {"run61.bin", std::vector<uint8_t>(61, 'z')},
        {"periodic.bin", periodic},
        {"skewed.bin", corpus::Skewed(80000, 4242)},
        {"text.txt", corpus::Make(Kind::Text, 300000)},
        {"source.c", corpus::Make(Kind::Source, 200000)},
        {"binary.exe", corpus::Make(Kind::Binary, 1536 * 1024)},  // past 1 MB: many rebuilds
        {"random.bin", corpus::Make(Kind::Random, 60000)},
    };
}

TEST(LzhPeer, LhasaExtractsWhatCompressLzhWrites) {
    if (!PeerAvailable("lhasa")) GTEST_SKIP() << "lhasa is not installed";
    TempDir dir;
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        const auto stream = CompressWith(kMethodLZH, s.bytes).bytes;
        WriteFileBytes(dir.File("t.lzh"), MakeLhaArchive("-lh1-", s.name, stream, s.bytes));
        const PeerResult r = RunPeer({"lhasa", "pq", "t.lzh"}, dir.path());
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.output == s.bytes) << "lhasa gave " << r.output.size() << " bytes";
    }
}

// Decodes every member and checks it against the member's size and CRC; where lhasa is there,
// also against lhasa's extraction of the same archive.
void ExpectMembersDecode(const std::string& archivePath) {
    const auto members = ReadLhaArchive(ReadFileBytes(archivePath));
    ASSERT_FALSE(members.empty());
    for (const LhaMember& m : members) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(m.method, "-lh1-");
        const auto out = ExpandWith(kMethodLZH, m.raw, static_cast<int32_t>(m.originalSize)).bytes;
        ASSERT_EQ(out.size(), m.originalSize);
        EXPECT_EQ(LhaCrc16(out.data(), out.size()), m.crc);
        if (PeerAvailable("lhasa")) {
            const auto dir = std::filesystem::path(archivePath).parent_path().string();
            const PeerResult r = RunPeer(PrintMemberCommand("lhasa", archivePath, m.name), dir);
            ASSERT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.output == out);
        }
    }
}

TEST(LzhPeer, JlhaStreamsDecode) { ExpectMembersDecode(kVectors + "jlha-lh1.lzh"); }

// jLHA's own decoder starts from a zero-filled window, so it judges only our decoder here.
TEST(LzhPeer, JlhaEncodesLh1StreamsThatExpandLzhRestores) {
    if (!PeerAvailable("java") || !std::filesystem::exists(kJlhaJar))
        GTEST_SKIP() << "java or jLHA (jlha-utils) is not installed";
    TempDir dir;
    std::vector<std::string> argv = {"java", "-cp", kJlhaJar, kVectors + "MakeLh1.java", "t.lzh"};
    const auto samples = Samples();
    for (const Sample& s : samples) {
        WriteFileBytes(dir.File(s.name), s.bytes);
        argv.push_back(s.name);
    }
    const PeerResult r = RunPeer(argv, dir.path());
    ASSERT_EQ(r.exitCode, 0) << "the driver needs a JDK (source launcher)";
    const auto members = ReadLhaArchive(ReadFileBytes(dir.File("t.lzh")));
    ASSERT_EQ(members.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].name);
        if (members[i].method == "-lh0-") {  // jLHA stores what -lh1- does not shrink
            EXPECT_TRUE(members[i].raw == samples[i].bytes);
            continue;
        }
        ASSERT_EQ(members[i].method, "-lh1-");
        const auto out = ExpandWith(kMethodLZH, members[i].raw, static_cast<int32_t>(members[i].originalSize)).bytes;
        EXPECT_TRUE(out == samples[i].bytes);
    }
}

}  // namespace
}  // namespace presetup::test
