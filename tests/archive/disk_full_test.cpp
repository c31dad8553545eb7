// A real full disk: drive C: on a 64 KB tmpfs. The expansion must end with the stream's write
// error, keep the file written before whole and dated, and leave the file that did not fit
// closed, with its attributes and without its date. Needs the right to mount (root); skipped
// elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "archive/arkive.h"
#include "archive/writer.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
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

    struct Member {
        std::string name;
        Bytes data;
        uint32_t dateTime;
    };
    const std::vector<Member> members{
        {"small.txt", corpus::Make(corpus::Kind::Text, 10000), 0x25547476},
        {"big.txt", corpus::Make(corpus::Kind::Text, 300000, 2), 0x25547477},  // cannot fit
        {"after.txt", Bytes(100, 'a'), 0x25547478},
    };
    TArkive c;
    TMemoryStream archive;
    {
        TArchiveWriter writer(c, archive, "LZH");
        for (const Member& m : members) {
            TMemoryStream data(m.data);
            TEntrySource source;
            source.Name = m.name;
            source.DateTime = m.dateTime;
            source.Attributes = faReadOnly | faArchive;
            writer.Add(source, data, static_cast<int32_t>(m.data.size()), kMethodLZH);
        }
        writer.Finish();
    }
    archive.SetPosition(0);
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
