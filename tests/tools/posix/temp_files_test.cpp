// Temporary files of the commands: a target replaced only on Commit, devices written directly,
// and the stream that moves to a file beyond its memory limit.
#include "tools/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exceptions.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"

namespace presetup::cli {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::Write;

// Counts the entries directly in the folder, without descending; a symbolic link counts as one
// entry of its own.
size_t FilesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(TempFiles, TheTargetIsReplacedOnlyOnCommit) {
    test::TempDir tmp;
    const std::string target = tmp.File("archive");
    Write(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target and this link are the two entries the later counts expect, so a third one would
    // be a leftover temporary file.
    fs::create_symlink(target, tmp.File("link"));
    {
        TReplacingOutput out(target);
        EXPECT_TRUE(out.Replaces());
        // No Commit follows, so leaving the block destroys the output with its nine bytes still
        // pending, and the target must keep its old text.
        out.Stream().WriteBuffer("abandoned", 9);
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(FilesIn(tmp.path()), 2u) << "the temporary file is gone";

    // Through the link: the file it names is replaced, the link stays, the mode is kept.
    {
        TReplacingOutput out(tmp.File("link"));
        out.Stream().WriteBuffer("new", 3);
        // What was written must not show under the target's name before Commit.
        EXPECT_EQ(Slurp(target), "old");
        out.Commit();
    }
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_TRUE(fs::is_symlink(tmp.File("link")));
    // Group read is set so that a new file made with owner-only access would fail here; the mask
    // leaves out the set-id and sticky bits.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(tmp.path()), 2u);
}

TEST(TempFiles, DevicesAreWrittenDirectlyAndBadTargetsRefused) {
    TReplacingOutput null("/dev/null");
    EXPECT_FALSE(null.Replaces());
    null.Stream().WriteBuffer("x", 1);
    null.Commit();

    test::TempDir tmp;
    // One path has no parent folder, the other is itself a folder.
    for (const std::string& bad : {tmp.File("no/such/folder/a.qar"), tmp.path()}) {
        try {
            TReplacingOutput out(bad);
            // Reached only when the constructor did not throw: the refusal has to come before
            // anything is written.
            ADD_FAILURE() << bad;
        } catch (const EFCreateError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(TempFiles, SpillStreamMovesToAFileBeyondItsLimit) {
    TSpillStream s(100);
    std::string data;
    for (int i = 0; i < 60; ++i) data += "chunk" + std::to_string(i);
    // 90 bytes stay under the limit of 100. The whole text is 410 bytes (10 pieces of 6 and 50 of
    // 7), so the next write of 320 crosses it.
    s.WriteBuffer(data.data(), 90);
    EXPECT_FALSE(s.Spilled());
    s.WriteBuffer(data.data() + 90, static_cast<int32_t>(data.size()) - 90);
    EXPECT_TRUE(s.Spilled());
    EXPECT_EQ(s.Size(), static_cast<int64_t>(data.size()));
    // Reading from the start covers both the bytes held before the move and those written after
    // it.
    s.SetPosition(0);
    std::string back(data.size(), '\0');
    s.ReadBuffer(back.data(), static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, data);
    // Seeking back and writing over keeps the rest.
    s.SetPosition(2);
    // Overwrites the "un" of "chunk0", giving "chXYk0".
    s.WriteBuffer("XY", 2);
    s.SetPosition(0);
    s.ReadBuffer(back.data(), 6);
    EXPECT_EQ(back.substr(0, 6), "chXYk0");
}

}  // namespace
}  // namespace presetup::cli
