#include "platform/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos_path.h"
#include "platform/file_stream.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::TempDrives;
using test::WriteFile;

// DOS date/time 2003-07-15 13:47:22: date (23 << 9 | 7 << 5 | 15), time (13 << 11 | 47 << 5 | 11).
constexpr uint32_t kJuly2003 = (((23u << 9) | (7u << 5) | 15u) << 16) | ((13u << 11) | (47u << 5) | 11u);

TEST(FileServices, DirectoriesAndFiles) {
    TempDrives drives;
    EXPECT_TRUE(CreateDir("C:\\temp"));
    EXPECT_FALSE(CreateDir("c:\\TEMP"));  // exists, in another case
    EXPECT_FALSE(CreateDir("C:\\a\\b"));  // one level only
    EXPECT_FALSE(CreateDir("Q:\\temp"));  // unmapped drive
    EXPECT_TRUE(fs::is_directory(drives.Root() + "/c/temp"));

    WriteFile("C:\\temp\\qov.dat", "abc");
    EXPECT_TRUE(FileExists("c:\\Temp\\QOV.DAT"));
    EXPECT_FALSE(FileExists("C:\\temp"));  // a directory is no file
    EXPECT_FALSE(FileExists("C:\\temp\\none"));
    EXPECT_FALSE(DeleteFile("C:\\temp"));
    EXPECT_FALSE(RemoveDir("C:\\temp"));  // not empty
    EXPECT_TRUE(DeleteFile("C:\\TEMP\\qov.dat"));
    EXPECT_FALSE(DeleteFile("C:\\temp\\qov.dat"));  // already gone
    EXPECT_TRUE(RemoveDir("C:\\temp"));
    EXPECT_FALSE(RemoveDir("C:\\"));  // a drive's root stays
    EXPECT_TRUE(fs::is_directory(drives.Root() + "/c"));
}

TEST(FileServices, EveryServiceFailsCleanlyOnAnUnmappedDrive) {
    TempDrives drives;
    TSearchRec rec;
    EXPECT_FALSE(CreateDir("Q:\\x"));
    EXPECT_FALSE(RemoveDir("Q:\\x"));
    EXPECT_FALSE(DeleteFile("Q:\\x"));
    EXPECT_FALSE(FileExists("Q:\\x"));
    EXPECT_FALSE(FindFirst("Q:\\x", faAnyFile, rec));
    EXPECT_FALSE(FileSetAttr("Q:\\x", 0));
    EXPECT_EQ(FileGetAttr("Q:\\x"), -1);
    EXPECT_FALSE(FileSetDate("Q:\\x", 0x00210000));
    EXPECT_EQ(FileGetDate("Q:\\x"), 0u);
    EXPECT_FALSE(dos::SetCurrentDir("Q:\\"));
    EXPECT_EQ(DiskFree(17), -1);
}

TEST(FileServices, ProtectedAndOpenFilesAreNotDeleted) {
    TempDrives drives;
    WriteFile("C:\\ro.txt", "x");
    ASSERT_TRUE(FileSetAttr("C:\\ro.txt", faReadOnly));
    EXPECT_FALSE(DeleteFile("C:\\ro.txt"));
    ASSERT_TRUE(FileSetAttr("C:\\ro.txt", 0));
    WriteFile("C:\\open.txt", "x");
    {
        TFileStream held("C:\\open.txt", fmOpenRead | fmShareDenyNone);
        EXPECT_FALSE(DeleteFile("C:\\open.txt"));
    }
    EXPECT_TRUE(DeleteFile("C:\\open.txt"));
    EXPECT_TRUE(DeleteFile("C:\\ro.txt"));
}

TEST(FileServices, DiskFreeOfMappedDrivesOnly) {
    TempDrives drives;
    EXPECT_GT(DiskFree(3), 0);   // C:
    EXPECT_GT(DiskFree(4), 0);   // D:
    EXPECT_GT(DiskFree(0), 0);   // the current drive, C:
    EXPECT_EQ(DiskFree(5), -1);  // E: not mapped
    EXPECT_EQ(DiskFree(27), -1);
    EXPECT_EQ(DiskFree(-1), -1);
    ASSERT_TRUE(dos::SetCurrentDir("D:\\"));
    fs::remove(drives.Root() + "/d");
    EXPECT_EQ(DiskFree(4), -1);  // folder missing
    EXPECT_EQ(DiskFree(0), -1);  // ... and it is the current drive
}

// Z: holds every mount of the host: the free space for a path is its own volume's.
TEST(FileServices, DiskFreeForAPathIsItsVolumes) {
    TempDrives drives;
    struct statvfs dev {};
    ASSERT_EQ(statvfs("/dev", &dev), 0);
    const int64_t devFree = static_cast<int64_t>(dev.f_bavail) * static_cast<int64_t>(dev.f_frsize);
    EXPECT_EQ(DiskFree(26, "Z:\\dev\\no-such-file"), devFree);
    EXPECT_EQ(DiskFree(5, "E:\\x"), -1);  // not mapped
    EXPECT_GT(DiskFree(3, "C:\\new\\folder\\file"), 0);
}

TEST(FileServices, FindFirstServesTheDirectoryTest) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\temp"));
    WriteFile("C:\\temp\\setup.inf", "12345");
    ASSERT_TRUE(FileSetDate("C:\\temp\\setup.inf", kJuly2003));
    TSearchRec rec;

    // A directory is found only when the mask admits directories.
    ASSERT_TRUE(FindFirst("C:\\TEMP", faDirectory, rec));
    EXPECT_EQ(rec.Name, "temp");
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    EXPECT_FALSE(FindFirst("C:\\temp", 0, rec));
    EXPECT_FALSE(FindFirst("C:\\missing", faDirectory, rec));

    // A bare drive searched as "X:\*.*" shows its root, also when empty.
    ASSERT_TRUE(FindFirst("D:\\*.*", faDirectory, rec));
    EXPECT_EQ(rec.Name, ".");
    EXPECT_EQ(rec.Attr, faDirectory);
    EXPECT_FALSE(FindFirst("Q:\\*.*", faDirectory, rec));
    EXPECT_FALSE(FindFirst("D:\\*.*", 0, rec));  // nothing but the root there

    // A file: name as stored, size, date.
    ASSERT_TRUE(FindFirst("c:\\temp\\SETUP.*", 0, rec));
    EXPECT_EQ(rec.Name, "setup.inf");
    EXPECT_EQ(rec.Attr, 0);
    EXPECT_EQ(rec.Size, 5);
    EXPECT_EQ(rec.Time, kJuly2003);
}

TEST(FileServices, WildcardsFollowDosRules) {
    TempDrives drives;
    WriteFile("C:\\readme", "");
    WriteFile("D:\\a.txt", "");
    struct Case {
        const char* pattern;
        bool found;
    } cases[] = {
        {"C:\\*.*", true},  // "*.*" also takes a name without extension
        {"C:\\read*.*", true}, {"C:\\READ?E", true}, {"C:\\read?", false},
        {"C:\\*.txt", false},  {"C:\\r*e", true},    {"C:\\*.", true},  // names without an extension
        {"D:\\*.", false},     {"D:\\A.T?T", true},  {"D:\\*.*", true},
    };
    TSearchRec rec;
    for (const Case& c : cases) {
        EXPECT_EQ(FindFirst(c.pattern, 0, rec), c.found) << c.pattern;
        if (c.found) {
            EXPECT_EQ(rec.Name, c.pattern[0] == 'C' ? "readme" : "a.txt") << c.pattern;
        }
    }
}

TEST(FileServices, AttributesKeepReadOnlyAndWhatTheHostCanHold) {
    TempDrives drives;
    WriteFile("C:\\a.txt", "x");
    const std::string host = drives.Host("C:\\a.txt");
    EXPECT_EQ(FileGetAttr("C:\\a.txt"), 0);
    EXPECT_EQ(FileGetAttr("C:\\none"), -1);
    EXPECT_FALSE(FileSetAttr("C:\\none", faReadOnly));

    ASSERT_TRUE(FileSetAttr("C:\\A.TXT", faReadOnly | faArchive));
    struct stat st {};
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only clears every write bit
    // Hidden, system and archive live in an extended attribute where the file system has them.
    const bool xattrs = getxattr(host.c_str(), "user.DOSATTRIB", nullptr, 0) > 0;
    EXPECT_EQ(FileGetAttr("C:\\a.txt"), faReadOnly | (xattrs ? faArchive : 0));
    ASSERT_TRUE(FileSetAttr("C:\\a.txt", faHidden));
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // the owner may write again
    EXPECT_EQ(FileGetAttr("C:\\a.txt"), xattrs ? faHidden : 0);
    ASSERT_TRUE(FileSetAttr("C:\\a.txt", 0));
    EXPECT_EQ(FileGetAttr("C:\\a.txt"), 0);
    EXPECT_EQ(FileGetAttr("C:\\"), faDirectory);

    // A read-only directory still takes new files, as on DOS.
    ASSERT_TRUE(CreateDir("C:\\dir"));
    ASSERT_TRUE(FileSetAttr("C:\\dir", faReadOnly));
    EXPECT_EQ(FileGetAttr("C:\\dir"), faDirectory | (xattrs ? faReadOnly : 0));
    ASSERT_EQ(stat(drives.Host("C:\\dir").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    WriteFile("C:\\dir\\new.txt", "x");

    // Hidden and system entries are found only when asked for.
    if (xattrs) {
        ASSERT_TRUE(FileSetAttr("C:\\a.txt", faHidden));
        TSearchRec rec;
        EXPECT_FALSE(FindFirst("C:\\a.txt", 0, rec));
        EXPECT_TRUE(FindFirst("C:\\a.txt", faHidden, rec));
    }
}

}  // namespace
}  // namespace presetup
