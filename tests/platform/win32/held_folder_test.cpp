// The held folder on Windows: while it is held, its name cannot be moved, removed or taken
// over by another folder; released, it can.
#include "platform/held_folder.h"

#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_services.h"
#include "platform/process.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::TempDrives;

TEST(HeldFolder, AHeldFolderCannotBeMovedOrRemoved) {
    TempDrives drives;
    const fs::path c = fs::u8path(drives.Root()) / "c";
    ASSERT_TRUE(CreateDir("C:\\temp"));
    {
        const THeldFolder temp("C:\\temp");
        temp.CreateFolder("sub");
        EXPECT_FALSE(MoveFileW((c / "temp").c_str(), (c / "moved").c_str()));
        EXPECT_FALSE(RemoveDirectoryW((c / "temp").c_str()));
        {
            const THeldFolder sub = temp.OpenFolder("sub");
            EXPECT_FALSE(MoveFileW((c / "temp" / "sub").c_str(), (c / "sub2").c_str()));
            EXPECT_FALSE(temp.RemoveFolder("sub"));  // held by sub
        }
        temp.OpenFile("qov.dat", fmCreate)->WriteBuffer("abc", 3);
        EXPECT_TRUE(fs::exists(c / "temp" / "qov.dat"));
        EXPECT_TRUE(temp.RemoveFolder("sub"));
        EXPECT_TRUE(temp.DeleteFile("qov.dat"));
    }
    EXPECT_TRUE(MoveFileW((c / "temp").c_str(), (c / "moved").c_str()));
}

// The launch holds the setup program denying write and deletion from its check until it has
// started: nobody can replace or change it meanwhile, and the start by its name still works.
TEST(HeldFolder, AProgramHeldForItsStartCannotBeReplacedAndStillStarts) {
    TempDrives drives;
    const fs::path c = fs::u8path(drives.Root()) / "c";
    ASSERT_TRUE(CreateDir("C:\\temp"));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    fs::copy_file(self, c / "temp" / "setup.exe");
    fs::copy_file(self, c / "other.exe");
    const THeldFolder temp("C:\\temp");
    auto held = temp.OpenFile("setup.exe", fmOpenRead | fmShareDenyWrite);
    const std::wstring setup = (c / "temp" / "setup.exe").wstring();
    EXPECT_FALSE(DeleteFileW(setup.c_str()));
    EXPECT_FALSE(MoveFileExW((c / "other.exe").c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(MoveFileW(setup.c_str(), (c / "moved.exe").c_str()));
    EXPECT_EQ(CreateFileW(setup.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    TStartOptions options;
    options.ProgramFile = held->Handle();
    TKernel& kernel = HostKernel();
    const uint16_t instance = kernel.WinExec("C:\\temp\\setup.exe --gtest_filter=-*", kSwHide, options);
    held.reset();
    ASSERT_GE(instance, kFirstInstance);
    while (kernel.GetModuleUsage(instance) != 0) Sleep(10);
    EXPECT_EQ(kernel.ExitCode(instance), 0);
    EXPECT_TRUE(temp.DeleteFile("setup.exe"));
}

// A folder opened by a host path that Windows-1252 cannot spell is made with its parents, and
// its files are written by name and named by their host paths in UTF-8.
TEST(HeldFolder, OpenedByAHostPathThatNoDosPathNames) {
    TempDrives drives;
    const fs::path away = fs::u8path(drives.Root()) / L"\u65e5\u672c" / "new";
    const THeldFolder held = THeldFolder::Made(THostPath{away.wstring()});
    EXPECT_FALSE(held.DosNamed());
    const std::u8string shown = (away / "Sub" / "a.txt").u8string();
    const THeldFolder sub = held.CreateFolder("Sub");
    EXPECT_EQ(sub.PathOf("a.txt"), std::string(shown.begin(), shown.end()));
    sub.OpenFile("a.txt", fmCreate)->WriteBuffer("abc", 3);
    EXPECT_EQ(fs::file_size(away / "Sub" / "a.txt"), 3u);
    EXPECT_GT(held.FreeSpace(), 0);
    EXPECT_TRUE(THeldFolder::Made(THostPath{(fs::u8path(drives.Root()) / "plain").wstring()}).DosNamed());
}

}  // namespace
}  // namespace presetup
