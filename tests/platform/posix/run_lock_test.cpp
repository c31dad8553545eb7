// The run lock on the temporary folder: one holder at a time, and never a folder reached
// through a link.
#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using TState = TRunLock::TState;

TEST(RunLock, OneHolderAtATime) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    auto first = std::make_unique<TRunLock>("C:\\temp");
    EXPECT_EQ(first->State(), TState::Held);
    // The other spelling names the same folder, so the second lock meets the first. It is a
    // temporary that ends with this statement, before the holder is released below.
    EXPECT_EQ(TRunLock("C:\\TEMP").State(), TState::Busy);
    first.reset();
    EXPECT_EQ(TRunLock("C:\\temp").State(), TState::Held);
}

TEST(RunLock, AFolderThatIsALinkOrNoFolderIsRefused) {
    test::TempDrives drives;
    const std::string elsewhere = drives.Root() + "/elsewhere";
    fs::create_directories(elsewhere);
    // The link's target is a real folder, so the refusal below comes from the link itself and not
    // from a dangling target.
    fs::create_directory_symlink(elsewhere, drives.Host("C:\\temp"));
    { std::ofstream(drives.Host("C:\\file")) << "x"; }
    EXPECT_EQ(TRunLock("C:\\temp").State(), TState::Refused);
    EXPECT_EQ(TRunLock("C:\\file").State(), TState::Refused);
    EXPECT_EQ(TRunLock("C:\\missing").State(), TState::Refused);
    EXPECT_EQ(TRunLock("Q:\\temp").State(), TState::Refused);
    // The system's tmp folder normally belongs to root, so a run as root would own it and could
    // not expect a refusal.
    if (geteuid() != 0) {
        EXPECT_EQ(TRunLock("Z:\\tmp").State(), TState::Refused) << "a folder of another user";
    }
}

}  // namespace
}  // namespace presetup
