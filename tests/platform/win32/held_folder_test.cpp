// The held folder on Windows: while it is held, its name cannot be moved, removed or taken
// over by another folder; released, it can.
#include "platform/held_folder.h"

#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_services.h"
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

}  // namespace
}  // namespace presetup
