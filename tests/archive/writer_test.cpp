// The archive writer against the expansion: every method that has a compressor, with and
// without key and lock, and the fall-back to storing.
#include <gtest/gtest.h>

#include <random>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "codecs/codec_table.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/stream.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

// Writes archives with test::WriteArchive and reads them back, so that the expansion judges what
// the writer made. Inputs supplies the sources and WrittenMethods the methods, which the
// round-trip tests cross with keys and locks. In memory, ExpandAll walks the archive entry by
// entry through one TArkive; on disk, ExpandArchive does the walk and the files it made are
// compared. The round trips write and expand with the same TArkive, so its key must stay unchanged
// in between.
struct Expanded {
    std::string name;
    std::vector<uint8_t> data;
};

// Expands every entry of an archive in memory through ExpandEntry.
std::vector<Expanded> ExpandAll(TArkive& c, TMemoryStream& archive) {
    // The stream may stand anywhere after writing or an earlier pass, and the wrong-key check
    // expands the same archive a second time.
    archive.SetPosition(0);
    TArchiveHeader header;
    std::string id;
    c.ReadArchiveHeader(archive, header, id);
    std::vector<Expanded> out;
    TEntryHeader e;
    std::string name;
    int32_t total = 0;
    // Original sizes are summed up to the header's total. An entry of size 0 does not move the
    // sum, so it is reached only while a non-empty one is still to come.
    while (total < header.TotalSize && c.ReadEntryHeader(archive, e, name)) {
        TMemoryStream dest;
        c.ExpandEntry(dest, archive, e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, id, e.Lock);
        out.push_back({name, dest.Bytes()});
        total += e.OriginalSize;
    }
    return out;
}

std::vector<std::vector<uint8_t>> Inputs() {
    std::vector<uint8_t> text;
    const std::string line = "The quick brown fox jumps over the lazy dog. 0123456789\n";
    while (text.size() < 30000) text.insert(text.end(), line.begin(), line.end());
    std::vector<uint8_t> noise(5000);
    std::mt19937 rng(7);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    // The empty source has to stay ahead of a non-empty one, or ExpandAll stops before it. The
    // sizes are 0, 1, 30,016 (536 lines of 56 bytes), 5,000 and 20,000.
    return {{}, {'A'}, text, noise, std::vector<uint8_t>(20000, 0x94)};
}

// NON and every method with both codec directions in this build.
std::vector<int> WrittenMethods() {
    std::vector<int> methods;
    // NON is let in by its number, so it counts whatever its table row holds for Compress and
    // Expand.
    for (const TCodecEntry& m : Methods())
        if (m.Number == kMethodNON || (m.Compress && m.Expand)) methods.push_back(m.Number);
    return methods;
}

TEST(Writer, RoundTripsEveryMethodWithKeysAndLocks) {
    struct Lockset {
        int32_t key, lock;
    };
    for (const int method : WrittenMethods()) {
        // The last pair sets a key but locks nothing: the header still has to carry the key mark,
        // while the entries must expand as plain ones.
        for (const Lockset ls : {Lockset{0, 0}, Lockset{0x12345678, 1}, Lockset{-99, 2}, Lockset{0x01020304, 0}}) {
            TArkive c;
            c.Key = ls.key;
            TMemoryStream archive;
            const auto inputs = Inputs();
            std::vector<test::Member> members;
            int32_t total = 0;
            for (size_t i = 0; i < inputs.size(); ++i) {
                members.push_back({std::to_string(i).insert(0, 1, 'f'), inputs[i], method, ls.lock});
                total += static_cast<int32_t>(inputs[i].size());
            }
            const auto placed = test::WriteArchive(c, archive, CodecFor(method).Id, members);
            // Scrambled entries keep their method, also where it makes them grow (the noise).
            if (ls.lock == 2) {
                for (size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i].method, method) << "entry " << i;
            }
            const std::string what = std::string(CodecFor(method).Id) + " key " + std::to_string(ls.key) + " lock " +
                                     std::to_string(ls.lock);
            // Header: total of the original sizes, key mark for a positive key.
            const auto& bytes = archive.Bytes();
            // The total is stored low byte first: 55,017 is 0xD6E9, so bytes 8 to 11 are E9 D6 00
            // 00.
            EXPECT_EQ(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24, total) << what;
            EXPECT_EQ(bytes[17], ls.key > 0 ? 2 : 0) << what;

            const auto got = ExpandAll(c, archive);
            // An assertion that ends the test, since got[i] below would run past the end if
            // entries were missing.
            ASSERT_EQ(got.size(), inputs.size()) << what;
            for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(got[i].data, inputs[i]) << what << " entry " << i;
            if (ls.lock == 2 && method != kMethodNON) {
                TArkive wrongKey;
                // The XOR changes the low byte only, so the key is sure to differ: -99 becomes
                // -56.
                wrongKey.Key = ls.key ^ 0x55;
                EXPECT_THROW(ExpandAll(wrongKey, archive), EInvalidKey) << what;
            }
        }
    }
}

TEST(Writer, IncompressibleDataIsStored) {
    TArkive c;
    TMemoryStream archive;
    std::vector<uint8_t> noise(3000);
    std::mt19937 rng(1);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(test::WriteArchive(c, archive, "LZH", {{"noise", noise, kMethodLZH}})[0].method, kMethodNON);
    // Counted from offset 21, byte 16 of the first entry is its method and bytes 17 to 20 are its
    // checksum.
    EXPECT_EQ(archive.Bytes()[21 + 16], kMethodNON);
    EXPECT_EQ(ExpandAll(c, archive)[0].data, noise);
    // The stored entry's checksum is the real byte sum.
    const auto& b = archive.Bytes();
    // The top byte is widened to unsigned first, so that its shift by 24 cannot reach the sign bit
    // of an int.
    const uint32_t stored = b[21 + 17] | b[21 + 18] << 8 | b[21 + 19] << 16 | uint32_t(b[21 + 20]) << 24;
    EXPECT_EQ(stored, test::ByteSum(noise));
}

TEST(Writer, LockNeedsAKey) {
    // The lock alone must cause the refusal: the method is NON and no key is passed.
    EXPECT_THROW(test::WrittenArchive({{"x", {1, 2, 3}, kMethodNON, 1}}, "NON"), EInvalidKey);
}

}  // namespace
}  // namespace presetup

namespace presetup {
namespace {

// Through files: the writer's archive on drive C, expanded by ExpandArchive.
TEST(Writer, ArchivesOnDiskExpandWithExpandArchive) {
    for (const int method : WrittenMethods()) {
        for (int32_t lock : {0, 1, 2}) {
            test::TempDrives drives;
            TArkive c;
            c.Key = lock ? 0x0BADF00D : 0;
            const auto inputs = Inputs();
            {
                std::vector<test::Member> members;
                for (size_t i = 0; i < inputs.size(); ++i)
                    members.push_back({std::to_string(i).insert(0, "dir\\f"), inputs[i], method, lock, 0x25547476});
                // The inner block closes this file before ExpandArchive opens it by name.
                TFileStream out("C:\\a.qar", fmCreate);
                test::WriteArchive(c, out, CodecFor(method).Id, members);
            }
            c.SetTargetPath("C:\\out");
            // The entry names start with "dir\", and nothing in the test creates that directory
            // under the target path.
            c.MakeDirectories = true;
            c.ExpandArchive("C:\\a.qar", nullptr);
            for (size_t i = 0; i < inputs.size(); ++i) {
                const std::string path = std::to_string(i).insert(0, "C:\\out\\dir\\f");
                TFileStream in(path, fmOpenRead);
                std::vector<uint8_t> got(static_cast<size_t>(in.Size()));
                in.ReadBuffer(got.data(), static_cast<int32_t>(got.size()));
                EXPECT_TRUE(got == inputs[i]) << CodecFor(method).Id << " lock " << lock << " " << path;
                // The date given to each member must come back on the expanded file.
                EXPECT_EQ(FileGetDate(path), 0x25547476u);
            }
        }
    }
}

}  // namespace
}  // namespace presetup
