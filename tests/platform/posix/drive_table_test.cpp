// The POSIX drive table: DOS paths mapped to host folders and back.
#include <fcntl.h>
#include <iconv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::TempDrives;

void Touch(const std::string& hostPath) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream(hostPath) << "x";
}

TEST(DriveTable, ExistingComponentsAreFoundWithoutCase) {
    TempDrives drives;
    const std::string c = drives.Root() + "/c";
    Touch(c + "/Temp/Sub/ReadMe.TXT");
    EXPECT_EQ(dos::ToHostPath("c:\\TEMP\\sub\\readme.txt"), c + "/Temp/Sub/ReadMe.TXT");
    // Spelled exactly, only the last name in another case, only a folder in another case.
    EXPECT_EQ(dos::ToHostPath("C:\\Temp\\Sub\\ReadMe.TXT"), c + "/Temp/Sub/ReadMe.TXT");
    EXPECT_EQ(dos::ToHostPath("C:\\Temp\\Sub\\README.txt"), c + "/Temp/Sub/ReadMe.TXT");
    EXPECT_EQ(dos::ToHostPath("C:\\Temp\\SUB\\ReadMe.TXT"), c + "/Temp/Sub/ReadMe.TXT");
    EXPECT_EQ(dos::ToHostPath("C:\\Temp\\Sub\\New.txt"), c + "/Temp/Sub/New.txt");
    // Below the first missing component the rest is taken as spelled.
    EXPECT_EQ(dos::ToHostPath("C:\\temp\\New\\File.txt"), c + "/Temp/New/File.txt");
}

TEST(DriveTable, ExactSpellingWinsOverAnotherCase) {
    TempDrives drives;
    const std::string c = drives.Root() + "/c";
    Touch(c + "/a.txt");
    Touch(c + "/A.TXT");
    EXPECT_EQ(dos::ToHostPath("C:\\a.txt"), c + "/a.txt");
    EXPECT_EQ(dos::ToHostPath("C:\\A.TXT"), c + "/A.TXT");
    EXPECT_EQ(dos::ToHostPath("C:\\a.TXT"), c + "/A.TXT");  // neither: the smaller host name
}

TEST(DriveTable, LookupSeesChangesMadeByUsAndByOthers) {
    TempDrives drives;
    const std::string dir = drives.Root() + "/c/dir";
    fs::create_directory(dir);
    // An old folder time makes the folder's listing one that is kept between lookups.
    const timespec old[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
    EXPECT_EQ(dos::ToHostPath("C:\\dir\\a.txt"), dir + "/a.txt");
    { TFileStream made("C:\\DIR\\A.TXT", fmCreate); }
    EXPECT_EQ(dos::ToHostPath("C:\\dir\\a.txt"), dir + "/A.TXT");  // our own new file
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
    EXPECT_EQ(dos::ToHostPath("C:\\dir\\other.txt"), dir + "/other.txt");
    Touch(dir + "/Other.Txt");  // another program's, later
    EXPECT_EQ(dos::ToHostPath("C:\\dir\\OTHER.TXT"), dir + "/Other.Txt");
    Touch(dir + "/a.TXT");
    ASSERT_TRUE(DeleteFile("C:\\dir\\A.TXT"));
    EXPECT_EQ(dos::ToHostPath("C:\\dir\\a.txt"), dir + "/a.TXT");  // the other spelling is left
}

TEST(DriveTable, AccentedNamesMapToUtf8AndFoldTheirCase) {
    TempDrives drives;
    const std::string c = drives.Root() + "/c";
    Touch(c + "/Pr\xc3\xa9-configura\xc3\xa7\xc3\xa3o/x");  // "Pré-configuração" in UTF-8
    // The same name in Windows-1252 capitals: É = C9, Ç = C7, Ã = C3.
    EXPECT_EQ(dos::ToHostPath("C:\\PR\xc9-CONFIGURA\xc7\xc3O\\X"), c + "/Pr\xc3\xa9-configura\xc3\xa7\xc3\xa3o/x");
    // A new name is written in UTF-8.
    EXPECT_EQ(dos::ToHostPath("C:\\\x80uro"), c + "/\xe2\x82\xacuro");
}

TEST(DriveTable, PathsNeverLeaveTheirDrive) {
    TempDrives drives;
    const std::string c = drives.Root() + "/c";
    EXPECT_EQ(dos::ToHostPath("C:\\..\\..\\d\\x"), c + "/d/x");
    EXPECT_EQ(dos::ToHostPath("C:\\temp\\..\\..\\..\\x"), c + "/x");
    EXPECT_EQ(dos::ToHostPath("C:\\a/../../../x"), c + "/x");  // '/' separates too
    EXPECT_EQ(dos::ToHostPath(std::string("C:\\a\0/../../x", 13)), std::nullopt);
}

TEST(DriveTable, NoSpellingOfAPathLeavesItsDrive) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\sub"));
    ASSERT_TRUE(dos::SetCurrentDir("C:\\sub"));
    const std::string roots[] = {drives.Root() + "/c", drives.Root() + "/d"};
    const char* starts[] = {"", "\\", "C:", "c:\\", "D:", "d:\\"};
    const char* pieces[] = {"..", ".", "a", "\\", "/", "...", ".. ", " ..", "..\\..", "./..", "\\\\"};
    std::mt19937 random(20261220);
    for (int i = 0; i < 3000; ++i) {
        std::string path = starts[random() % std::size(starts)];
        for (int n = random() % 9; n > 0; --n) path += pieces[random() % std::size(pieces)];
        if (path.empty()) continue;
        const std::optional<std::string> host = dos::ToHostPath(path);
        ASSERT_TRUE(host) << path;
        const char drive = dos::UpperCaseAZ(dos::ExpandFileName(path)).front();
        const std::string& root = roots[drive == 'C' ? 0 : 1];
        ASSERT_EQ(host->compare(0, root.size(), root), 0) << path << " -> " << *host;
        const std::string below = host->substr(root.size()) + "/";
        ASSERT_EQ(below.find("/../"), std::string::npos) << path << " -> " << *host;
        ASSERT_TRUE(below == "/" || below[0] == '/') << path << " -> " << *host;
    }
}

TEST(DriveTable, UnmappedDrivesHaveNoHostPath) {
    TempDrives drives;
    EXPECT_EQ(dos::ToHostPath("Q:\\x"), std::nullopt);
    EXPECT_EQ(dos::DriveRoot('q'), std::nullopt);
    EXPECT_EQ(dos::DriveRoot('d'), drives.Root() + "/d");
    fs::remove(drives.Root() + "/d");
    EXPECT_EQ(dos::DriveRoot('D'), std::nullopt);  // its folder went away
}

TEST(DriveTable, HostPathsAreSpokenOnTheirDriveOrOnZ) {
    TempDrives drives;
    const std::string c = drives.Root() + "/c";
    EXPECT_EQ(dos::ToHostPath("Z:\\etc\\hostname"), "/etc/hostname");
    EXPECT_EQ(dos::FromHostPath("/etc/hostname"), "Z:\\etc\\hostname");
    EXPECT_EQ(dos::FromHostPath(c), "C:\\");
    EXPECT_EQ(dos::FromHostPath(c + "/temp/./x/../qov.dat"), "C:\\temp\\qov.dat");
    EXPECT_EQ(dos::FromHostPath(drives.Root() + "/d/a b"), "D:\\a b");
    // UTF-8 comes back as Windows-1252; what it cannot hold becomes '_'.
    EXPECT_EQ(dos::FromHostPath(c + "/Pr\xc3\xa9"), "C:\\Pr\xe9");
    EXPECT_EQ(dos::FromHostPath(c + "/\xe6\x97\xa5-a\\b"), "C:\\_-a_b");
    // Round trip of a DOS path that exists.
    Touch(c + "/Temp/Qov.dat");
    EXPECT_EQ(dos::FromHostPath(*dos::ToHostPath("c:\\temp\\QOV.DAT")), "C:\\Temp\\Qov.dat");
}

TEST(DriveTable, ModuleFileNameIsTheRunningProgramAsADosPath) {
    TempDrives drives;
    const std::string dosName = ModuleFileName();
    ASSERT_EQ(dosName.substr(0, 3), "Z:\\");  // the build folder lies outside the drives
    EXPECT_EQ(fs::canonical(*dos::ToHostPath(dosName)), fs::canonical("/proc/self/exe"));
}

TEST(DriveTable, EnvironmentNamesTheFolderOfTheDrives) {
    TempDrives drives;
    const std::string base = drives.Root() + "/base";
    fs::create_directories(base + "/e");
    struct EnvGuard {
        explicit EnvGuard(const std::string& v) { setenv("PRESETUP_DRIVES", v.c_str(), 1); }
        ~EnvGuard() { unsetenv("PRESETUP_DRIVES"); }
    } env(base);
    dos::ResetDriveTable();
    EXPECT_EQ(dos::DriveRoot('E'), base + "/e");
    EXPECT_EQ(dos::DriveRoot('F'), std::nullopt);
    EXPECT_FALSE(fs::exists(base + "/c"));
    EXPECT_EQ(dos::DriveRoot('c'), base + "/c");  // C: is made on first use
    EXPECT_TRUE(fs::is_directory(base + "/c"));
    EXPECT_EQ(dos::ToHostPath("x"), base + "/c/x");
    EXPECT_EQ(dos::DriveRoot('Z'), "/");
}

TEST(DriveTable, CharsetEveryWindows1252ByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = dos::Cp1252ToUtf8(all);
    EXPECT_EQ(dos::Utf8ToCp1252(utf8), all);
    // 0x80 is the euro sign, 0x81 (undefined in the code page) stands for U+0081.
    EXPECT_EQ(dos::Cp1252ToUtf8("\x80\x81\x9f\xe9"), "\xe2\x82\xac\xc2\x81\xc5\xb8\xc3\xa9");
}

TEST(DriveTable, CharsetTextWindows1252CannotHoldIsRefused) {
    EXPECT_EQ(dos::Utf8ToCp1252("\xe6\x97\xa5"), std::nullopt);  // a CJK character
    EXPECT_EQ(dos::Utf8ToCp1252("\xc2\x80"), std::nullopt);      // U+0080, not in the code page
    EXPECT_EQ(dos::Utf8ToCp1252("ab\xc3"), std::nullopt);        // cut-off sequence
    EXPECT_EQ(dos::Utf8ToCp1252("a\xffz"), std::nullopt);        // not UTF-8 at all
    EXPECT_EQ(dos::Utf8ToCp1252("\xc1\x81"), std::nullopt);      // "A" spelled overlong
    EXPECT_EQ(dos::Utf8ToCp1252("\xed\xa0\x80"), std::nullopt);  // a surrogate
}

// The built-in table reads every defined byte as the C library's WINDOWS-1252 does (where the
// library has that conversion), so names and texts read as they always have.
TEST(DriveTable, CharsetTableIsTheCLibrarysCodePage) {
    const iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no WINDOWS-1252 conversion";
    for (int b = 1; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;  // undefined
        char in[1] = {static_cast<char>(b)}, out[8];
        char* src = in;
        char* dst = out;
        size_t left = 1, room = sizeof out;
        ASSERT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << b;
        EXPECT_EQ(dos::Cp1252ToUtf8(std::string(1, in[0])), std::string(out, dst)) << "byte " << b;
    }
    iconv_close(cd);
}

}  // namespace
}  // namespace presetup
