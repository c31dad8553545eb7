// The Windows file layer: DOS paths reach the wide API as Windows-1252 text, the system's
// share modes guard the archive, and attributes, dates and free space come from Windows.
#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDrives;
using test::WriteFile;

fs::path HostFolder(const TempDrives& drives) { return fs::u8path(drives.Root()) / "c"; }

std::string Utf8Of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// DOS date/time 2003-07-15 13:47:22.
constexpr uint32_t kJuly2003 = (((23u << 9) | (7u << 5) | 15u) << 16) | ((13u << 11) | (47u << 5) | 11u);

TEST(FileLayer, NamesAreWindows1252WhateverTheCodePage) {
    TempDrives drives;
    const std::string name = "Pr\xE9-configura\xE7\xE3o \x80.txt";  // "Pré-configuração €.txt"
    WriteFile("C:\\" + name, "abc");
    EXPECT_TRUE(fs::exists(HostFolder(drives) / L"Pr\u00E9-configura\u00E7\u00E3o \u20AC.txt"));

    TSearchRec rec;
    ASSERT_TRUE(FindFirst("C:\\PR*", 0, rec));
    EXPECT_EQ(rec.Name, name);
    EXPECT_TRUE(FileExists("c:\\PR\xC9-CONFIGURA\xC7\xC3O \x80.TXT"));  // Windows folds the accents too
    EXPECT_EQ(ReadFile("C:\\" + name), "abc");

    // Every byte has a character and comes back, the five that Windows-1252 leaves undefined
    // included; text the code page cannot hold is refused, not mangled.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(dos::Utf8ToCp1252(dos::Cp1252ToUtf8(all)), all);
    EXPECT_EQ(dos::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(dos::Utf8ToCp1252("\xD0\x96"), std::nullopt);  // Cyrillic Zhe
    EXPECT_EQ(dos::Utf8ToCp1252("\xC3"), std::nullopt);      // broken UTF-8
}

TEST(FileLayer, PathsStayOnTheirDrive) {
    TempDrives drives;
    const fs::path c = HostFolder(drives);
    EXPECT_EQ(fs::u8path(*dos::ToHostPath("C:\\..\\..\\x")), c / "x");
    EXPECT_EQ(dos::FromHostPath(Utf8Of(c / "temp" / "a.txt")), "C:\\temp\\a.txt");
    EXPECT_EQ(dos::ToHostPath("E:\\x"), std::nullopt);  // hidden by the test's drive set
    // A file beside the moved C: lies on the real C:, which is then spoken on a spare letter.
    const fs::path outside = fs::u8path(drives.Root()) / "setup.bin";
    const std::string spoken = dos::FromHostPath(Utf8Of(outside));
    EXPECT_NE(dos::UpperCaseAZ(spoken.substr(0, 1)), "C") << spoken;
    EXPECT_EQ(fs::u8path(*dos::ToHostPath(spoken)), outside) << spoken;
    EXPECT_EQ(DiskFree(5), -1);
    EXPECT_GT(DiskFree(3), 0);
    EXPECT_EQ(DiskFree(27), -1);
    // The process's own current directory follows the DOS one.
    ASSERT_TRUE(CreateDir("C:\\temp"));
    ASSERT_TRUE(dos::SetCurrentDir("C:\\temp"));
    EXPECT_EQ(fs::current_path(), c / "temp");
    ASSERT_TRUE(dos::SetCurrentDir("C:\\"));
    EXPECT_EQ(fs::current_path(), c);
    const std::string self = dos::UpperCaseAZ(ModuleFileName());
    EXPECT_EQ(self.substr(self.size() - 18), "\\TEST_PLATFORM.EXE") << self;
}

TEST(FileLayer, ShareModesAreTheSystems) {
    TempDrives drives;
    WriteFile("C:\\qov.dat", "archive");
    struct Case {
        uint16_t held, second;
        bool opens;
    } cases[] = {
        {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},  // the archive's open
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
    };
    for (const Case& c : cases) {
        TFileStream held("C:\\qov.dat", c.held);
        bool opened = true;
        try {
            TFileStream second("C:\\qov.dat", c.second);
        } catch (const EFOpenError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.opens) << std::hex << c.held << " then " << c.second;
    }
    {
        // Another program holds the file with delete access, sharing reading and deleting (as
        // a scanner may hold a downloaded setup file): only an open that shares deleting too
        // gets in.
        const HANDLE other =
            CreateFileW((HostFolder(drives) / "qov.dat").wstring().c_str(), GENERIC_READ | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        EXPECT_THROW(TFileStream("C:\\qov.dat", fmOpenRead | fmShareDenyNone), EFOpenError);
        EXPECT_NO_THROW(TFileStream("C:\\qov.dat", fmOpenRead | fmShareDenyNone | fmShareDelete));
        CloseHandle(other);
    }
    {
        // Creating over a held file fails before it empties it.
        TFileStream held("C:\\qov.dat", fmOpenRead | fmShareExclusive);
        EXPECT_THROW(TFileStream("C:\\qov.dat", fmCreate), EFCreateError);
        EXPECT_FALSE(DeleteFile("C:\\qov.dat"));
    }
    EXPECT_EQ(ReadFile("C:\\qov.dat"), "archive");
    EXPECT_THROW(TFileStream("C:\\missing.dat", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("C:\\no\\such\\dir.dat", fmCreate), EFCreateError);
}

TEST(FileLayer, DirectoryTestAttributesAndDeletion) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\temp"));
    EXPECT_FALSE(CreateDir("C:\\TEMP"));
    TSearchRec rec;
    ASSERT_TRUE(FindFirst("C:\\TEMP", faDirectory, rec));
    EXPECT_EQ(rec.Name, "temp");
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    EXPECT_FALSE(FindFirst("C:\\temp", 0, rec));
    EXPECT_TRUE(FindFirst("C:\\*.*", faDirectory, rec));  // a bare drive, as the directory test asks

    WriteFile("C:\\temp\\a.txt", "x");
    ASSERT_TRUE(FileSetAttr("C:\\temp\\a.txt", faReadOnly | faHidden | faSysFile));
    // (Wine reports the archive bit on every file.)
    EXPECT_EQ(FileGetAttr("C:\\temp\\a.txt") & ~faArchive, faReadOnly | faHidden | faSysFile);
    EXPECT_FALSE(FindFirst("C:\\temp\\a.txt", 0, rec));  // hidden and system entries only when asked
    EXPECT_TRUE(FindFirst("C:\\temp\\a.txt", faHidden | faSysFile, rec));
    EXPECT_FALSE(DeleteFile("C:\\temp\\a.txt"));  // read-only
    EXPECT_THROW(TFileStream("C:\\temp\\a.txt", fmOpenWrite), EFOpenError);
    EXPECT_THROW(TFileStream("C:\\temp\\a.txt", fmCreate), EFCreateError);
    ASSERT_TRUE(FileSetAttr("C:\\temp\\a.txt", faArchive));
    EXPECT_EQ(FileGetAttr("C:\\temp\\a.txt"), faArchive);
    EXPECT_TRUE(DeleteFile("C:\\temp\\a.txt"));
    EXPECT_FALSE(DeleteFile("C:\\temp"));
    EXPECT_TRUE(RemoveDir("C:\\temp"));
    EXPECT_FALSE(RemoveDir("C:\\"));
    EXPECT_EQ(FileGetAttr("C:\\none"), -1);
}

TEST(FileLayer, DatesAreLocalTimeThroughHandleAndPath) {
    TempDrives drives;
    {
        TFileStream f("C:\\a.txt", fmCreate);
        f.WriteBuffer("abc", 3);
        ASSERT_TRUE(f.SetDosDateTime(kJuly2003));
    }
    EXPECT_EQ(FileGetDate("C:\\a.txt"), kJuly2003);
    TSearchRec rec;
    ASSERT_TRUE(FindFirst("C:\\a.txt", 0, rec));
    EXPECT_EQ(rec.Time, kJuly2003);
    EXPECT_EQ(rec.Size, 3);

    // 1999-12-31 23:59:58, a winter date, by path.
    const uint32_t winter = (((19u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);
    ASSERT_TRUE(FileSetDate("C:\\a.txt", winter));
    EXPECT_EQ(FileGetDate("C:\\a.txt"), winter);
    // The file time itself is the local time converted by the zone rules of that date.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW((HostFolder(drives) / "a.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME utc{}, local{};
    FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    EXPECT_EQ(local.wYear, 1999);
    EXPECT_EQ(local.wHour, 23);
    EXPECT_EQ(local.wSecond, 58);

    const uint32_t month13 = ((20u << 9) | (13u << 5) | 1u) << 16;
    EXPECT_FALSE(FileSetDate("C:\\a.txt", month13));
    EXPECT_EQ(FileGetDate("C:\\a.txt"), winter);
}

}  // namespace
}  // namespace presetup
