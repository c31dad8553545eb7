// The LHA archive test helper against the public LHA tools: what it writes must extract with
// lhasa, and what the tools write must read back member by member.
#include <gtest/gtest.h>

#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace presetup::test {
namespace {

// Checks the archive helper first on its own, then against external tools. Sample builds
// repeatable pseudo-random bytes from a fixed seed, so a shorter sample is a prefix of a longer
// one. The peer tests skip when their tool is absent, and otherwise work by relative names inside
// a temporary directory.
std::vector<uint8_t> Sample(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

TEST(LhaArchive, CrcIsTheArcVariant) {
    const std::string check = "123456789";
    EXPECT_EQ(LhaCrc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xBB3D);
}

TEST(LhaArchive, ReadsBackWhatItWrites) {
    const std::vector<uint8_t> original = Sample(300);
    // Five bytes unrelated to the 300 original ones show that size and CRC describe the original
    // while the packed bytes pass through untouched.
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5};
    const auto members = ReadLhaArchive(MakeLhaArchive("-lh5-", "data.bin", raw, original));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].method, "-lh5-");
    EXPECT_EQ(members[0].name, "data.bin");
    EXPECT_EQ(members[0].originalSize, 300u);
    EXPECT_EQ(members[0].crc, LhaCrc16(original.data(), original.size()));
    EXPECT_EQ(members[0].raw, raw);
}

TEST(LhaArchivePeer, LhasaExtractsAStoredMember) {
    if (!PeerAvailable("lhasa")) GTEST_SKIP() << "lhasa is not installed";
    TempDir dir;
    const std::vector<uint8_t> original = Sample(5000);
    // Method -lh0- stores data uncompressed, so the packed and original arguments are the same
    // bytes.
    WriteFileBytes(dir.File("t.lzh"), MakeLhaArchive("-lh0-", "stored.bin", original, original));
    const PeerResult r = RunPeer({"lhasa", "xq", "t.lzh"}, dir.path());
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("stored.bin")), original);
}

// jLHA's lha writes header levels 0, 1 and 2 on request.
TEST(LhaArchivePeer, JlhaArchivesReadMemberByMember) {
    if (!PeerAvailable("jlha")) GTEST_SKIP() << "jlha-utils is not installed";
    TempDir dir;
    const std::vector<uint8_t> a = Sample(4000);
    std::vector<uint8_t> b(9000, 'x');
    WriteFileBytes(dir.File("a.bin"), a);
    WriteFileBytes(dir.File("b.txt"), b);
    for (const std::string level : {"0", "1", "2"}) {
        SCOPED_TRACE("level " + level);
        const std::string archive = "t" + level + ".lzh";
        const PeerResult r = RunPeer({"jlha", "a" + level + "o5q", archive, "a.bin", "b.txt"}, dir.path());
        ASSERT_EQ(r.exitCode, 0);
        const auto members = ReadLhaArchive(ReadFileBytes(dir.File(archive)));
        // Stops here on a wrong count, since the checks below index both members.
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].name, "a.bin");
        EXPECT_EQ(members[0].originalSize, a.size());
        EXPECT_EQ(members[0].crc, LhaCrc16(a.data(), a.size()));
        EXPECT_EQ(members[1].name, "b.txt");
        EXPECT_EQ(members[1].crc, LhaCrc16(b.data(), b.size()));
        // 9000 equal bytes must shrink under compression; the exact packed size is left to the
        // tool.
        EXPECT_LT(members[1].raw.size(), b.size());
        // Pseudo-random bytes hardly compress, so the tool may store them; only then can the
        // packed bytes equal the source.
        if (members[0].method == "-lh0-") {
            EXPECT_EQ(members[0].raw, a);
        }
    }
}

}  // namespace
}  // namespace presetup::test
