// arkive with method LZH: raw streams are the -lh1- data that the LHA tools read and write.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: runs the host's arkive as a peer program

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace presetup::test {
namespace {

const std::string kArkive = PRESETUP_BINARY_DIR "/tools/arkive";
const std::string kVectors = std::string(PRESETUP_SOURCE_DIR) + "/tests/vectors/lzh/";

class ArkiveLzh : public ::testing::Test {
protected:
    void SetUp() override { setenv("PRESETUP_DRIVES", (dir.path() + "/drives").c_str(), 1); }
    PeerResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), kArkive);
        return RunPeer(args, dir.path());
    }
    TempDir dir;
};

TEST_F(ArkiveLzh, EncodeWritesTheKnownStream) {
    WriteFileBytes(dir.File("a.txt"), std::vector<uint8_t>(200, 'A'));
    ASSERT_EQ(Run({"encode", "-m", "LZH", "a.txt", "a.lh1"}).exitCode, 0);
    // A literal, three matches of 60 and one of 19, all at position 0.
    const std::vector<uint8_t> expected = {0xE6, 0xF3, 0x40, 0x18, 0x80, 0x0C, 0x20, 0x09, 0xC0, 0x00};
    EXPECT_EQ(ReadFileBytes(dir.File("a.lh1")), expected);
}

TEST_F(ArkiveLzh, DecodesPeerMadeMembers) {
    for (const LhaMember& m : ReadLhaArchive(ReadFileBytes(kVectors + "jlha-lh1.lzh"))) {
        SCOPED_TRACE(m.name);
        WriteFileBytes(dir.File("m.lh1"), m.raw);
        const PeerResult r = Run({"decode", "-m", "LZH", "-n", std::to_string(m.originalSize), "m.lh1", "-"});
        ASSERT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.output.size(), m.originalSize);
        EXPECT_EQ(LhaCrc16(r.output.data(), r.output.size()), m.crc);
    }
}

TEST_F(ArkiveLzh, PackedEntriesExtractWithLeadingSpaces) {
    std::vector<uint8_t> text(300, ' ');
    for (int i = 0; i < 3000; ++i) text.push_back(static_cast<uint8_t>("setup archive "[i % 14]));
    WriteFileBytes(dir.File("spaces.txt"), text);
    ASSERT_EQ(Run({"pack", "-m", "LZH", "s.qar", "spaces.txt"}).exitCode, 0);
    ASSERT_EQ(Run({"extract", "-d", "out", "s.qar"}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("out/spaces.txt")), text);
}

}  // namespace
}  // namespace presetup::test

#endif  // _WIN32
