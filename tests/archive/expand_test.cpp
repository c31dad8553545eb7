// ExpandArchive on real files below mapped drives: selection and result lists, OnCheckFile,
// the space check, directories, dates and attributes, and what stays on disk after each failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

using test::RawEntry;
using test::Stored;
namespace fs = std::filesystem;

// A custom-method entry: the test's OnExpand handler copies its data and reports `reported`.
RawEntry Custom(const std::string& name, const std::string& data, int32_t stored, int32_t lock = 0) {
    // Stored fills in everything else. The stored checksum is passed separately from the data, so
    // a test can make it disagree: "data" sums to 410, while the locked entry below stores 12345.
    RawEntry e = Stored(name, data);
    e.method = kMethodCUS;
    e.checksum = stored;
    e.lock = lock;
    return e;
}

// Reports the true byte sum of what it copied, so a checksum failure can come only from the value
// stored in the entry. The handler stays set on c for every later expansion in the same test.
void CopyHandler(TArkive& c) {
    c.OnExpand = [](TStream& dest, TStream& source, int32_t size, int32_t, const std::string&, int32_t& sum) {
        std::vector<uint8_t> b(static_cast<size_t>(size));
        source.ReadBuffer(b.data(), size);
        dest.WriteBuffer(b.data(), size);
        sum = static_cast<int32_t>(test::ByteSum(b));
    };
}

// GoogleTest builds a new fixture for each test, so drives and settings start fresh. Within one
// test, c keeps its target path, flags, key and handlers from one ExpandArchive call to the next.
class Expand : public ::testing::Test {
protected:
    // Always writes to the same path, so a second call replaces the archive. Tests pass total
    // themselves when the header's count must differ from the number of entries.
    void WriteArchive(const std::vector<RawEntry>& entries, int32_t total = -1) {
        const auto bytes = test::ArchiveBytes(entries, "LZH", total);
        fs::create_directories(drives.Host("C:\\in"));
        test::WriteFileBytes(drives.Host("C:\\in\\a.dat"), bytes);
    }
    // Goes through the host path rather than the DOS-style file functions, so the check does not
    // depend on the layer that wrote the file.
    std::string Read(const std::string& dosPath) { return test::Slurp(drives.Host(dosPath)); }
    bool Exists(const std::string& dosPath) { return fs::exists(drives.Host(dosPath)); }

    test::TempDrives drives;
    TArkive c;
};

TEST_F(Expand, WritesEveryEntryWithDateAndAttributes) {
    RawEntry ro = Stored("ro.txt", "read only", 0x25540000);
    // 0x21 is the read-only bit 0x01 plus the archive bit 0x20.
    ro.attributes = 0x21;
    WriteArchive({Stored("qov.txt", "first file"), ro, Stored("sub\\deep.txt", "in a folder")});
    c.SetTargetPath("c:\\out");
    // Neither out nor out\sub exists yet; without this flag the entries would be skipped.
    c.MakeDirectories = true;
    TStringList list;
    c.ExpandArchive("C:\\in\\a.dat", nullptr);
    EXPECT_EQ(Read("C:\\out\\qov.txt"), "first file");
    EXPECT_EQ(Read("C:\\out\\sub\\deep.txt"), "in a folder");
    // No date was given for this entry, so this is the default that Stored supplies.
    EXPECT_EQ(FileGetDate("C:\\out\\qov.txt"), 0x25547476u);
    EXPECT_EQ(FileGetDate("C:\\out\\ro.txt"), 0x25540000u);
    EXPECT_TRUE(FileGetAttr("C:\\out\\ro.txt") & faReadOnly);
    EXPECT_FALSE(FileGetAttr("C:\\out\\qov.txt") & faReadOnly);
}

TEST_F(Expand, SelectionListPicksByNameAndReceivesPaths) {
    WriteArchive({Stored("qov.txt", "1"), Stored("zdata1.dsk", "2"), Stored("setup.inf", "3")});
    c.SetTargetPath("c:\\temp\\");
    fs::create_directories(drives.Host("C:\\temp"));
    // The list works both ways: it goes in as entry names, matched without regard to case, and
    // comes back as the paths written, spelled as in the archive and prefixed with the target
    // path.
    TStringList list = {"SETUP.INF"};
    c.ExpandArchive("C:\\in\\a.dat", &list);
    EXPECT_EQ(list, TStringList{"c:\\temp\\setup.inf"});
    EXPECT_FALSE(Exists("C:\\temp\\qov.txt"));
    EXPECT_EQ(Read("C:\\temp\\setup.inf"), "3");

    // An empty list selects nothing, whereas a null list selects every entry.
    TStringList empty;
    c.ExpandArchive("C:\\in\\a.dat", &empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(Exists("C:\\temp\\qov.txt"));
}

TEST_F(Expand, RootRelativeNamesIgnoreTargetPath) {
    WriteArchive({Stored("\\data\\a.txt", "rooted")});
    c.SetTargetPath("c:\\elsewhere");
    c.MakeDirectories = true;
    TStringList list = {"\\DATA\\A.TXT"};
    c.ExpandArchive("C:\\in\\a.dat", &list);
    // The leading backslash keeps the target path out, so the reported path has no drive. The file
    // lands on C: because that is the current drive here.
    EXPECT_EQ(list, TStringList{"\\data\\a.txt"});
    EXPECT_EQ(Read("C:\\data\\a.txt"), "rooted");
}

TEST_F(Expand, OnCheckFileSkipsUncountedOrStops) {
    // The total covers two entries: a skipped, uncounted first entry lets all three run.
    WriteArchive({Stored("a", "1"), Stored("b", "2"), Stored("c", "3")}, 2);
    c.SetTargetPath("c:\\");
    int calls = 0;
    c.OnCheckFile = [&](std::string& path, TCProcessMode mode) {
        EXPECT_EQ(mode, pmExpand);
        // An empty path skips the entry without counting it. With a total of 2, a leaves the count
        // at 0, b makes it 1 and c makes it 2, so c is still reached.
        if (calls++ == 0) path.clear();
    };
    TStringList list = {"a", "b", "c"};
    c.ExpandArchive("C:\\in\\a.dat", &list);
    EXPECT_EQ(list, (TStringList{"c:\\b", "c:\\c"}));

    calls = 0;
    c.OnCheckFile = [&](std::string& path, TCProcessMode) {
        // A path of "*" ends the run at the second entry without an exception, and the list still
        // returns what was written before it.
        if (calls++ == 1) path = "*";
    };
    // The first run left this file behind; it has to go, or the check that b was not written would
    // fail.
    fs::remove(drives.Host("C:\\b"));
    TStringList stopped = {"a", "b", "c"};
    c.ExpandArchive("C:\\in\\a.dat", &stopped);
    EXPECT_EQ(stopped, TStringList{"c:\\a"});
    EXPECT_FALSE(Exists("C:\\b"));
}

// Pins the free space of one drive for a test; other drives answer -1 (not mapped).
class FreeSpace {
public:
    FreeSpace(int drive, int64_t bytes) {
        // Drive numbers start at 1 for A:, so 3 is C:. Number 0 means the current drive and gets
        // the same answer when C: is the pinned one.
        SetDiskFreeProbe([drive, bytes](int d) { return d == drive || (d == 0 && drive == 3) ? bytes : -1; });
    }
    // The probe is global, so it must be reset here or the pinned figure would leak into later
    // tests.
    ~FreeSpace() { SetDiskFreeProbe({}); }
};

TEST_F(Expand, SpaceCheck) {
    // The figure is fixed and does not shrink as files are written: the 2 bytes of small pass, the
    // 10,000 of big do not.
    FreeSpace drive(3, 7000);
    WriteArchive({Stored("small", "ok"), Stored("big", std::string(10000, 'x'))});
    c.CheckSpaceBeforeExpand = true;
    c.SetTargetPath("c:\\");  // lower-case letter: still drive C
    try {
        c.ExpandArchive("C:\\in\\a.dat", nullptr);
        FAIL() << "no space error";
    } catch (const EInsufficientDiskSpace& e) {
        EXPECT_STREQ(e.what(), "Not enough disk space to expand c:\\big");
    }
    EXPECT_EQ(Read("C:\\small"), "ok");  // earlier entries stay
    EXPECT_FALSE(Exists("C:\\big"));     // the current one is not created

    // The file that will be replaced counts as free: 7,000 + 4,000 >= 10,000.
    std::ofstream(drives.Host("C:\\big"), std::ios::binary) << std::string(4000, 'o');
    EXPECT_EQ(c.SpaceForFile("c:\\big"), 11000);
    c.ExpandArchive("C:\\in\\a.dat", nullptr);
    EXPECT_EQ(Read("C:\\big").size(), 10000u);

    // A drive without a free-space figure passes the check.
    EXPECT_EQ(c.SpaceForFile("q:\\x"), 0x7FFFFFFF);
    c.CheckSpaceBeforeExpand = false;
    EXPECT_EQ(c.SpaceForFile("c:\\x"), 0x7FFFFFFF);
}

TEST_F(Expand, FreeSpaceAbove2GBIsNotTruncated) {
    FreeSpace drive(3, int64_t{5} << 32);  // 20 GiB: a 32-bit figure would wrap to 0
    c.CheckSpaceBeforeExpand = true;
    // The result is capped at the largest signed 32-bit value, the same figure that stands for "no
    // limit known".
    EXPECT_EQ(c.SpaceForFile("C:\\x"), 0x7FFFFFFF);
}

TEST_F(Expand, DirectoriesAreCreatedTopDownOnlyWhenAsked) {
    WriteArchive({Stored("f.txt", "x")});
    c.SetTargetPath("c:\\a\\b\\c\\");
    TStringList list;
    c.ExpandArchive("C:\\in\\a.dat", &list);  // MakeDirectories off: skipped without error
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(Exists("C:\\a"));

    c.MakeDirectories = true;
    list = {"f.txt"};
    c.ExpandArchive("C:\\in\\a.dat", &list);
    EXPECT_EQ(list, TStringList{"c:\\a\\b\\c\\f.txt"});
    // Case and a trailing backslash make no difference, and a bare drive counts as a directory,
    // but an existing file does not.
    EXPECT_TRUE(TArkive::DirectoryPresent("C:\\A\\B\\"));
    EXPECT_TRUE(TArkive::DirectoryPresent("C:"));
    EXPECT_FALSE(TArkive::DirectoryPresent("C:\\a\\b\\c\\f.txt"));
}

TEST_F(Expand, FileCreationFailureSkipsOrRaises) {
    WriteArchive({Stored("missing\\x.txt", "1"), Stored("y.txt", "2")});
    c.SetTargetPath("c:\\");
    TStringList list = {"missing\\x.txt", "y.txt"};
    c.ExpandArchive("C:\\in\\a.dat", &list);
    EXPECT_EQ(list, TStringList{"c:\\y.txt"});
    // The same missing folder that was skipped silently above now raises, because this flag turns
    // a failed file creation into an exception.
    c.ExceptionOnFileError = true;
    EXPECT_THROW(c.ExpandArchive("C:\\in\\a.dat", nullptr), EFCreateError);
}

TEST_F(Expand, FailureTableWhatStaysOnDisk) {
    CopyHandler(c);
    c.SetTargetPath("c:\\");
    // For the locked entry both accepted sums are 410 and 410 + 7 = 417. Neither is 12345, so the
    // failure is reported as a key error.
    c.Key = 7;
    // Locked entry with a wrong checksum even with the key: the current file is deleted.
    WriteArchive({Stored("before", "kept"), Custom("locked", "data", 12345, 1)});
    EXPECT_THROW(c.ExpandArchive("C:\\in\\a.dat", nullptr), EInvalidKey);
    EXPECT_EQ(Read("C:\\before"), "kept");
    EXPECT_FALSE(Exists("C:\\locked"));

    // Checksum mismatch: the current file stays as written, with its attributes, without its date.
    RawEntry bad = Custom("bad", "written", 1);
    bad.attributes = 0x21;
    WriteArchive({bad});
    TStringList list = {"bad"};
    EXPECT_THROW(c.ExpandArchive("C:\\in\\a.dat", &list), EBadChecksum);
    // The names are replaced by paths only when the expansion completes.
    EXPECT_EQ(list, TStringList{"bad"});  // unchanged on an exception
    EXPECT_EQ(Read("C:\\bad"), "written");
    EXPECT_TRUE(FileGetAttr("C:\\bad") & faReadOnly);
    // The date is set only after the checksum has passed, so a file with a wrong date marks an
    // entry that failed.
    EXPECT_NE(FileGetDate("C:\\bad"), bad.dateTime);
}

TEST_F(Expand, HeaderErrorsWriteNothing) {
    auto bytes = test::ArchiveBytes({Stored("f", "1")});
    bytes[12] = 0;  // archive type
    fs::create_directories(drives.Host("C:\\in"));
    test::WriteFileBytes(drives.Host("C:\\in\\t.dat"), bytes);
    c.SetTargetPath("c:\\");
    EXPECT_THROW(c.ExpandArchive("C:\\in\\t.dat", nullptr), EInvalidHeaderArchiveType);
    EXPECT_FALSE(Exists("C:\\f"));
    EXPECT_THROW(c.ExpandArchive("C:\\in\\none.dat", nullptr), EFOpenError);
}

TEST_F(Expand, ArchiveHeldOpenExclusivelyCannotBeOpened) {
    WriteArchive({Stored("f", "1")});
    // The holder must stay alive across the call below, since its exclusive share mode is what
    // makes the open fail.
    TFileStream holder("C:\\in\\a.dat", fmOpenRead | fmShareExclusive);
    c.SetTargetPath("c:\\");
    EXPECT_THROW(c.ExpandArchive("C:\\in\\a.dat", nullptr), EFOpenError);
    EXPECT_FALSE(Exists("C:\\f"));
}

TEST_F(Expand, UnsafeNamesAreWrittenNowhere) {
    fs::create_directories(drives.Host("C:\\target"));
    WriteArchive({Stored("..\\escape.txt", "1"), Stored("sub\\..\\..\\up.txt", "2"), Stored("d:x.txt", "3"),
                  Stored("c:\\abs.txt", "4"), Stored("a/b.txt", "5"), Stored("ctl\x07.txt", "6"),
                  Stored("fine.txt", "7")});
    c.SetTargetPath("c:\\target\\");
    c.MakeDirectories = true;
    // Every name is requested, so an entry missing from the result was refused and not merely left
    // unselected.
    TStringList list = {"..\\escape.txt", "sub\\..\\..\\up.txt", "d:x.txt", "c:\\abs.txt",
                        "a/b.txt",        "ctl\x07.txt",         "fine.txt"};
    c.ExpandArchive("C:\\in\\a.dat", &list);
    EXPECT_EQ(list, TStringList{"c:\\target\\fine.txt"});
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(drives.Root())) {
        if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 2u);  // the archive and fine.txt, nothing else anywhere

    c.ExceptionOnFileError = true;
    try {
        c.ExpandArchive("C:\\in\\a.dat", nullptr);
        FAIL() << "unsafe name accepted";
    } catch (const EFCreateError& e) {
        // The message carries the target path and entry name as joined, with the ".." left
        // unresolved.
        EXPECT_NE(std::string(e.what()).find("c:\\target\\..\\escape.txt"), std::string::npos) << e.what();
    }

    // A path the handler chose is the caller's own.
    c.ExceptionOnFileError = false;
    // Only the escape entry is redirected. It was refused under its own name but is written at the
    // handler's path, while the other names keep their paths.
    c.OnCheckFile = [](std::string& path, TCProcessMode) {
        if (path.find("escape") != std::string::npos) path = "c:\\target\\renamed.txt";
    };
    c.ExpandArchive("C:\\in\\a.dat", nullptr);
    EXPECT_EQ(Read("C:\\target\\renamed.txt"), "1");
}

TEST_F(Expand, NegativeCompressedSizeIsNotSeekedBack) {
    RawEntry e = Stored("n", "");
    e.compressedSize = -50;
    e.originalSize = 0;
    // A total of 5 for two entries means the count cannot end the run, so a seek back by 50 bytes
    // would show up as repeated reading.
    WriteArchive({e, Stored("after", "ok")}, 5);
    c.SetTargetPath("c:\\");
    TStringList list = {"after"};
    c.ExpandArchive("C:\\in\\a.dat", &list);  // returns: the skipped entry is not re-read forever
    EXPECT_EQ(list, TStringList{"c:\\after"});
}

}  // namespace
}  // namespace presetup

namespace presetup {
namespace {

TEST_F(Expand, DirectoryThatCannotBeCreatedEndsTheExpansion) {
    WriteArchive({Stored("first.txt", "1"), Stored("sub\\second.txt", "2")});
    std::ofstream(drives.Host("C:\\blocker"), std::ios::binary) << "a file where a folder must go";
    c.SetTargetPath("c:\\");
    c.MakeDirectories = true;
    c.OnCheckFile = [](std::string& path, TCProcessMode) {
        // The new path lies below a regular file, so the folder c:\blocker\deeper can never be
        // created.
        if (path == "c:\\sub\\second.txt") path = "c:\\blocker\\deeper\\second.txt";
    };
    // Raised although ExceptionOnFileError was never set: that flag governs files that cannot be
    // created, not directories.
    EXPECT_THROW(c.ExpandArchive("C:\\in\\a.dat", nullptr), EInOutError);
    EXPECT_EQ(Read("C:\\first.txt"), "1");
}

}  // namespace
}  // namespace presetup
