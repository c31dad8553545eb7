// A real full disk: drive C: on a 64 KB tmpfs. The expansion must end with the stream's write
// error, keep the file written before whole and dated, and leave the file that did not fit
// closed, with its attributes and without its date. Needs the right to mount (root); skipped
// elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "archive/arkive.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(DiskFull, ExpansionEndsWithTheWriteErrorAndKeepsWhatWasWritten) {
    test::TempDrives drives;
    test::SmallDisk disk(drives.Host("C:\\"), "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs for drive C: (" << disk.Error() << ")";

    constexpr uint16_t kAttributes = faReadOnly | faArchive;
    const std::vector<test::Member> members{
        {"small.txt", corpus::Make(corpus::Kind::Text, 10000), kMethodLZH, 0, 0x25547476, kAttributes},
        {"big.txt", corpus::Make(corpus::Kind::Text, 300000, 2), kMethodLZH, 0, 0x25547477, kAttributes},  // cannot fit
        {"after.txt", Bytes(100, 'a'), kMethodLZH, 0, 0x25547478, kAttributes},
    };
    TMemoryStream archive(test::WrittenArchive(members));
    TArkive c;
    c.SetTargetPath("C:\\");

    try {
        c.ExpandFromStream(archive, nullptr);
        FAIL() << "a full disk went unnoticed";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error: C:\\big.txt (No space left on device)");
    }
    EXPECT_EQ(test::ReadFileBytes(drives.Host("C:\\small.txt")), members[0].data);
    EXPECT_EQ(FileGetDate("C:\\small.txt"), members[0].dateTime);
    ASSERT_TRUE(FileExists("C:\\big.txt"));
    const Bytes partial = test::ReadFileBytes(drives.Host("C:\\big.txt"));
    EXPECT_LT(partial.size(), members[1].data.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), members[1].data.begin()));
    EXPECT_NE(FileGetDate("C:\\big.txt"), members[1].dateTime);
    EXPECT_TRUE(FileGetAttr("C:\\big.txt") & faReadOnly);
    EXPECT_FALSE(FileExists("C:\\after.txt"));
}

}  // namespace
}  // namespace presetup
