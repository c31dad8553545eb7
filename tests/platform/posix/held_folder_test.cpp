// The held folder on POSIX against what another program does meanwhile: links put at names,
// and the folder's own name swapped for a link while files are written.
#include "platform/held_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::TempDrives;

// Swaps two names in one step, over and over, until told to stop.
class TSwapLoop {
public:
    TSwapLoop(fs::path a, fs::path b) : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                if (syscall(SYS_renameat2, AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
            }
        });
    }
    ~TSwapLoop() { Stop(); }
    // Stops the loop and leaves both names as they stood at the start; returns the swaps made.
    long Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            if (swaps_ % 2) syscall(SYS_renameat2, AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
        }
        return swaps_;
    }

private:
    fs::path a_, b_;
    std::atomic<bool> stop_{false};
    long swaps_ = 0;
    std::thread thread_;
};

TEST(HeldFolder, LinksAtNamesAreNeverFollowed) {
    TempDrives drives;
    const fs::path c = fs::path(drives.Root()) / "c";
    const fs::path outside = fs::path(drives.Root()) / "outside";
    fs::create_directories(c / "temp");
    fs::create_directories(outside / "dir");
    std::ofstream(outside / "victim.txt") << "keep";
    fs::create_symlink(outside / "victim.txt", c / "temp" / "qov.dat");
    fs::create_symlink(outside / "dir", c / "temp" / "sub");
    fs::create_symlink(outside / "nowhere", c / "temp" / "dangling");

    const THeldFolder temp("C:\\temp");
    EXPECT_EQ(temp.Find("qov.dat")->Kind, TFolderEntry::TKind::Link);
    EXPECT_EQ(temp.Find("dangling")->Kind, TFolderEntry::TKind::Link);
    EXPECT_THROW(temp.OpenFile("qov.dat", fmOpenRead), EFOpenError);
    EXPECT_FALSE(temp.SetAttributes("qov.dat", faReadOnly));
    EXPECT_THROW(temp.OpenFolder("sub"), EFOpenError);
    EXPECT_THROW(temp.CreateFolder("sub"), EFCreateError);
    {
        const auto f = temp.OpenFile("qov.dat", fmCreate);  // replaces the link
        f->WriteBuffer("new", 3);
    }
    EXPECT_FALSE(fs::is_symlink(c / "temp" / "qov.dat"));
    EXPECT_EQ(Slurp(c / "temp" / "qov.dat"), "new");
    EXPECT_EQ(Slurp(outside / "victim.txt"), "keep");
    EXPECT_TRUE(temp.DeleteFile("dangling"));  // the link itself
    EXPECT_FALSE(temp.RemoveFolder("sub"));
    EXPECT_TRUE(fs::is_directory(outside / "dir"));

    fs::create_symlink(c / "temp", c / "tmplink");
    EXPECT_THROW(THeldFolder("C:\\tmplink"), EFOpenError);
}

TEST(HeldFolder, AFolderSwappedForALinkStaysTheOneWrittenInto) {
    TempDrives drives;
    const fs::path c = fs::path(drives.Root()) / "c";
    const fs::path outside = fs::path(drives.Root()) / "outside";
    fs::create_directories(c / "temp");
    fs::create_directories(outside);
    fs::create_symlink(outside, c / "bait");

    const THeldFolder temp("C:\\temp");
    TSwapLoop swap(c / "temp", c / "bait");
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        temp.OpenFile(name, fmCreate)->WriteBuffer(name.data(), static_cast<int32_t>(name.size()));
        temp.SetAttributes(name, faReadOnly);
        if (i % 2) {
            EXPECT_TRUE(temp.DeleteFile(name, THeldFolder::TReadOnly::Clear));
        }
    }
    EXPECT_GT(swap.Stop(), 0);

    EXPECT_TRUE(fs::is_empty(outside));
    int found = 0;
    for (const auto& e : fs::directory_iterator(c / "temp")) found += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(found, kFiles / 2);
}

TEST(HeldFolder, AFolderMovedAwayIsStillTheOneHeld) {
    TempDrives drives;
    const fs::path c = fs::path(drives.Root()) / "c";
    fs::create_directories(c / "temp");
    const THeldFolder temp("C:\\temp");
    fs::rename(c / "temp", c / "moved");
    fs::create_directories(c / "temp");
    temp.OpenFile("qov.dat", fmCreate);
    EXPECT_TRUE(fs::exists(c / "moved" / "qov.dat"));
    EXPECT_TRUE(fs::is_empty(c / "temp"));
}

// A folder opened by a host path that no DOS path names: everything inside it works by name,
// and messages name its files by their host paths in UTF-8. One that a DOS path does name
// keeps its DOS path for messages.
TEST(HeldFolder, OpenedByAHostPathThatNoDosPathNames) {
    TempDrives drives;
    const std::string host = drives.Root() + "/\u65e5\u672c/back\\slash";
    const THeldFolder held = THeldFolder::Made(THostPath{host + "/new"});  // made with its parents
    EXPECT_FALSE(held.DosNamed());
    EXPECT_EQ(held.DosPath(), dos::FromHostPath(host + "/new") + "\\");
    EXPECT_EQ(held.PathOf("caf\xE9"), host + "/new/caf\u00e9");
    const THeldFolder sub = held.CreateFolder("Sub");
    EXPECT_EQ(sub.PathOf("a.txt"), host + "/new/Sub/a.txt");
    sub.OpenFile("a.txt", fmCreate)->WriteBuffer("abc", 3);
    EXPECT_EQ(Slurp(host + "/new/Sub/a.txt"), "abc");
    EXPECT_EQ(sub.HostPathOf("A.TXT").Native, host + "/new/Sub/a.txt");
    try {
        held.OpenFolder("missing");
        ADD_FAILURE() << "opened a missing folder";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(host + "/new/missing"), std::string::npos) << e.what();
    }
    EXPECT_GT(held.FreeSpace(), 0);

    // A file in the way of a folder to make; a link given as the folder leads to its folder.
    EXPECT_THROW(THeldFolder::Made(THostPath{host + "/new/Sub/a.txt/deeper"}), EFCreateError);
    EXPECT_THROW(THeldFolder(THostPath{host + "/nowhere"}), EFOpenError);
    fs::create_symlink(host + "/new/Sub", drives.Root() + "/link");
    EXPECT_THROW(THeldFolder(THostPath{drives.Root() + "/link"}), EFOpenError);
    EXPECT_TRUE(THeldFolder::Made(THostPath{drives.Root() + "/link"}).Exists("a.txt"));

    const std::string plain = drives.Root() + "/plain";
    const THeldFolder named = THeldFolder::Made(THostPath{plain});
    EXPECT_TRUE(named.DosNamed());
    EXPECT_EQ(named.PathOf("x"), dos::FromHostPath(plain) + "\\x");
    EXPECT_EQ(dos::ToHostPath(named.PathOf("x")), plain + "/x");
}

}  // namespace
}  // namespace presetup
