// What the run keeps for its clean-up: the files it wrote and the folders it made below the
// held folder, and nothing that stood there before unless an entry replaced it.
#include "app/expanded_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/held_folder.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

class ExpandedFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(drives.Host("C:\\temp\\old")); }
    // An entry written as the engine writes it: its folders made, then the file.
    void Write(const std::string& name) {
        files.Before(*temp, "C:\\temp\\" + name);
        test::Write(drives.Host("C:\\temp\\" + name), "x");
        files.Written();
    }
    bool Has(const std::string& name) const { return fs::exists(drives.Host("C:\\temp\\" + name)); }
    std::vector<std::string> DeleteAll() {
        std::vector<std::string> deleted;
        files.DeleteAll(
            *temp, [](const THeldFolder& folder, const std::string& name) { return folder.DeleteFile(name); },
            [&](const std::string& path) { deleted.push_back(path); });
        return deleted;
    }

    test::TempDrives drives;
    std::optional<THeldFolder> temp = [this] {
        fs::create_directories(drives.Host("C:\\temp"));
        return std::optional<THeldFolder>(std::in_place, "C:\\temp");
    }();
    TExpandedFiles files;
};

TEST_F(ExpandedFiles, FilesThenTheFoldersTheRunMadeDeepestFirst) {
    test::WriteFileBytes(drives.Host("C:\\temp\\old") + "/mine.txt", {'m'});
    Write("top.txt");
    Write("lib\\a\\deep.txt");
    Write("lib\\b.txt");
    Write("old\\new\\x.txt");  // below a folder that stood before
    EXPECT_EQ(files.Folders(), (std::vector<std::string>{"lib", "lib\\a", "old\\new"}));
    EXPECT_EQ(DeleteAll(), (std::vector<std::string>{"C:\\temp\\top.txt", "C:\\temp\\lib\\a\\deep.txt",
                                                     "C:\\temp\\lib\\b.txt", "C:\\temp\\old\\new\\x.txt",
                                                     "C:\\temp\\lib\\a\\", "C:\\temp\\old\\new\\", "C:\\temp\\lib\\"}));
    EXPECT_TRUE(Has("old\\mine.txt"));  // the folder that stood before, with what it held
    EXPECT_FALSE(Has("lib"));
}

TEST_F(ExpandedFiles, AFailedEntryIsTheRunsOnlyWhereNothingStoodBefore) {
    test::WriteFileBytes(drives.Host("C:\\temp") + "/kept.txt", {'k'});
    files.Before(*temp, "C:\\temp\\kept.txt");
    files.Failed();  // the old file was not replaced
    files.Before(*temp, "C:\\temp\\partial.bin");
    test::WriteFileBytes(drives.Host("C:\\temp") + "/partial.bin", {'p'});
    files.Failed();
    files.Before(*temp, "C:\\elsewhere.txt");  // outside the folder: none of the run's
    files.Written();
    EXPECT_EQ(files.Files(), std::vector<std::string>{"partial.bin"});
    DeleteAll();
    EXPECT_TRUE(Has("kept.txt"));
    EXPECT_FALSE(Has("partial.bin"));
}

TEST_F(ExpandedFiles, AFolderThatHoldsSomethingElseStays) {
    Write("docs\\manual.txt");
    test::WriteFileBytes(drives.Host("C:\\temp") + "/docs/installed.log", {'i'});  // the setup program's
    DeleteAll();
    EXPECT_FALSE(Has("docs\\manual.txt"));
    EXPECT_TRUE(Has("docs\\installed.log"));
}

}  // namespace
}  // namespace presetup
