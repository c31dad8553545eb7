/*
 * Checks how DOS paths are split, case-folded and expanded to full paths, and how the current
 * directory feeds that expansion. The first two tests work on strings alone. The last two create
 * TempDrives first, because SetCurrentDir accepts only directories that exist, and ExpandFileName
 * then builds on the drive and folder it accepted.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/file_services.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

using test::TempDrives;

// The directory part keeps its separator, so directory plus name gives back the input: "C:qov.dat"
// splits into "C:" and "qov.dat".
TEST(DosPath, DosPathSyntaxExtractPartsSplitAtLastBackslashOrColon) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {"C:\\temp\\qov.dat", "C:\\temp\\", "qov.dat"},
        {"C:qov.dat", "C:", "qov.dat"},
        {"qov.dat", "", "qov.dat"},
        {"\\data\\", "\\data\\", ""},
        {"c:\\a\\b\\c", "c:\\a\\b\\", "c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos::ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(dos::ExtractFileName(c.path), c.name) << c.path;
    }
}

TEST(DosPath, DosPathSyntaxCaseFoldingTouchesOnlyAsciiLetters) {
    // The byte \xe9 passes through unchanged while the letters around it are raised. Its escape
    // ends at "t" because that is no hex digit.
    EXPECT_EQ(dos::UpperCaseAZ("c:\\temp\\\xe9t\xe9.txt"), "C:\\TEMP\\\xe9T\xe9.TXT");
    EXPECT_TRUE(dos::SameTextAZ("SETUP.INF", "setup.inf"));
    EXPECT_FALSE(dos::SameTextAZ("\xc9.TXT", "\xe9.txt"));  // accented letters are not folded
    EXPECT_FALSE(dos::SameTextAZ("SETUP.INF", "SETUP.IN"));
}

TEST(DosPath, DosPathExpandResolvesAgainstCurrentDriveAndDirectory) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\work"));
    ASSERT_TRUE(dos::SetCurrentDir("C:\\work"));
    EXPECT_EQ(dos::GetCurrentDir(), "C:\\work");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a.txt", "C:\\work\\a.txt"},
        {"sub\\a.txt", "C:\\work\\sub\\a.txt"},
        {"\\data\\a.txt", "C:\\data\\a.txt"},  // root-relative: the current drive's root
        {"C:a.txt", "C:\\work\\a.txt"},        // drive-relative on the current drive
        {"d:a.txt", "d:\\a.txt"},              // another drive: its root
        {"c:\\temp\\", "c:\\temp\\"},          // the trailing separator stays
        {"C:\\x\\.\\y\\..\\z", "C:\\x\\z"},
        {"C:/x//y", "C:\\x\\y"},                         // either slash, doubled ones fold
        {"..\\..\\..\\etc\\passwd", "C:\\etc\\passwd"},  // ".." stops at the root
        {"C:\\..\\..", "C:\\"},
        {"..", "C:\\"},
        {"C:\\setup. \\a..", "C:\\setup\\a"},  // trailing dots and spaces are no part of a name
        {"C:\\x\\...\\y", "C:\\x\\y"},
    };
    for (const Case& c : cases) EXPECT_EQ(dos::ExpandFileName(c.in), c.out) << c.in;
}

TEST(DosPath, DosPathExpandCurrentDirectoryMustExist) {
    TempDrives drives;
    EXPECT_EQ(dos::GetCurrentDir(), "C:\\");
    EXPECT_FALSE(dos::SetCurrentDir("C:\\missing"));
    EXPECT_FALSE(dos::SetCurrentDir("Q:\\"));
    ASSERT_TRUE(CreateDir("D:\\dir"));
    EXPECT_TRUE(dos::SetCurrentDir("d:\\DIR\\"));
    EXPECT_EQ(dos::GetCurrentDir(), "d:\\DIR");  // as typed, without the separator
    EXPECT_EQ(dos::ExpandFileName("x"), "d:\\DIR\\x");
    // A root keeps its backslash, unlike "d:\DIR\" above, since "C:" alone would be a
    // drive-relative path.
    EXPECT_TRUE(dos::SetCurrentDir("C:\\"));
    EXPECT_EQ(dos::GetCurrentDir(), "C:\\");
}

}  // namespace
}  // namespace presetup
