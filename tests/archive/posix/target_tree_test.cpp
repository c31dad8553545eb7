// What the expansion finds already standing in its target tree: links that lead elsewhere,
// files with other names, and good files that a failed entry must not destroy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <tuple>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/file_services.h"
#include "platform/held_folder.h"
#include "platform/stream.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Stored;
using Bytes = std::vector<uint8_t>;
using test::Slurp;

struct Refusal {
    std::string name, reason;
};

// Expands entries into C:\out\, written straight into place or through temporary files, and
// by path or through the folder held, with onCheckFile seeing each entry's path where given;
// returns the refusals reported.
std::vector<Refusal> ExpandInto(const std::vector<test::RawEntry>& entries, bool replaceWhenVerified, int32_t key = 0,
                                bool held = false, TFilenameCheckEvent onCheckFile = {}) {
    TArkive c;
    c.SetTargetPath("C:\\out\\");
    std::optional<THeldFolder> folder;
    if (held) {
        CreateDir("C:\\out");
        folder.emplace("C:\\out");
        c.TargetFolder = &*folder;
    }
    c.MakeDirectories = true;
    c.ExceptionOnFileError = true;
    c.ReplaceWhenVerified = replaceWhenVerified;
    c.Key = key;
    c.OnCheckFile = std::move(onCheckFile);
    std::vector<Refusal> refused;
    c.OnRefuseEntry = [&](const std::string& name, const std::string& reason) { refused.push_back({name, reason}); };
    TMemoryStream archive(test::ArchiveBytes(entries));
    c.ExpandFromStream(archive);
    return refused;
}

class TargetTree : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    bool Replaced() const { return std::get<0>(GetParam()); }
    bool Held() const { return std::get<1>(GetParam()); }
    std::string Out(const std::string& rel) const { return drives.Host("C:\\out") + "/" + rel; }
    std::string Outside(const std::string& rel) const { return drives.Root() + "/outside/" + rel; }
    test::TempDrives drives;
};

TEST_P(TargetTree, LinksAreNeitherFollowedNorWrittenThrough) {
    test::Write(Outside("victim"), "precious");
    fs::create_directories(Out(""));
    fs::create_directory_symlink(drives.Root() + "/outside", Out("sub"));
    fs::create_symlink(Outside("victim"), Out("a.txt"));
    fs::create_symlink(Outside("created"), Out("dangling.txt"));
    ASSERT_EQ(link(Outside("victim").c_str(), Out("hard.txt").c_str()), 0);

    struct stat before {};
    ASSERT_EQ(stat(Outside("victim").c_str(), &before), 0);

    const std::vector<Refusal> refused =
        ExpandInto({Stored("sub\\x.txt", "through"), Stored("a.txt", "A"), Stored("dangling.txt", "D"),
                    Stored("hard.txt", "H"), Stored("after.txt", "after")},
                   Replaced(), 0, Held());

    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].name, "sub\\x.txt");
    EXPECT_EQ(refused[0].reason, "a folder on its path is a symbolic link");
    EXPECT_FALSE(fs::exists(Outside("x.txt")));
    EXPECT_FALSE(fs::exists(Outside("created")));
    EXPECT_EQ(Slurp(Outside("victim")), "precious");
    struct stat after {};
    ASSERT_EQ(stat(Outside("victim").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"a.txt", "A"}, {"dangling.txt", "D"}, {"hard.txt", "H"}, {"after.txt", "after"}}) {
        EXPECT_FALSE(fs::is_symlink(Out(name))) << name;
        EXPECT_EQ(fs::hard_link_count(Out(name)), 1u) << name;
        EXPECT_EQ(Slurp(Out(name)), text) << name;
    }
    EXPECT_FALSE(fs::exists(Out("sub/x.txt")));
}

TEST_P(TargetTree, ScriptsAndNativeProgramsAreExpandedExecutable) {
    const mode_t mask = umask(027);
    test::RawEntry readOnly = Stored("ro.sh", "#!/bin/sh\n");
    readOnly.attributes = faReadOnly;
    const std::vector<test::RawEntry> entries = {Stored("tool", std::string("\x7F"
                                                                            "ELF\x02\x01\x01",
                                                                            7)),
                                                 Stored("install.sh", "#!/bin/sh\necho\n"),
                                                 Stored("readme.txt", "#not a script"),
                                                 Stored("one", "#"),
                                                 Stored("elf.txt",
                                                        "\x7F"
                                                        "EL"),
                                                 readOnly};
    // Replaced: over old files of the same names, through temporary files.
    if (Replaced())
        for (const auto& e : entries) test::Write(Out(e.name), "old");
    ExpandInto(entries, Replaced(), 0, Held());
    const auto mode = [&](const std::string& name) { return fs::status(Out(name)).permissions(); };
    using P = fs::perms;
    EXPECT_EQ(mode("tool"), P::owner_all | P::group_read | P::group_exec);
    EXPECT_EQ(mode("install.sh"), P::owner_all | P::group_read | P::group_exec);
    EXPECT_EQ(mode("ro.sh"), P::owner_read | P::owner_exec | P::group_read | P::group_exec);
    for (const char* name : {"readme.txt", "one", "elf.txt"})
        EXPECT_EQ(mode(name), P::owner_read | P::owner_write | P::group_read) << name;
    umask(mask);
}

// Written straight or replaced, by path or through the target folder held.
INSTANTIATE_TEST_SUITE_P(WrittenInPlaceOrReplaced, TargetTree,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// The target held: a folder on an entry's path that is swapped for a link during the expansion
// leads nowhere, and the entries after it still land in the folder held, moved or not.
TEST(TargetTreeHeld, SwapsDuringTheExpansionLeadNowhere) {
    test::TempDrives drives;
    const fs::path out = fs::path(drives.Root()) / "c" / "out";
    const fs::path outside = fs::path(drives.Root()) / "outside";
    fs::create_directories(out / "sub");
    fs::create_directories(outside);
    // Before the second entry, sub becomes a link to outside; before the third, the target
    // itself is moved and a link to outside stands at its name.
    const auto swap = [&](std::string& path, TCProcessMode) {
        if (path == "C:\\out\\sub\\b.txt") {
            fs::rename(out / "sub", out / "sub.old");
            fs::create_directory_symlink(outside, out / "sub");
        } else if (path == "C:\\out\\c.txt") {
            fs::rename(out, fs::path(drives.Root()) / "c" / "moved");
            fs::create_directory_symlink(outside, out);
        }
    };
    const std::vector<Refusal> refused = ExpandInto(
        {Stored("sub\\a.txt", "a"), Stored("sub\\b.txt", "b"), Stored("c.txt", "c"), Stored("new\\d.txt", "d")}, false,
        0, true, swap);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].name, "sub\\b.txt");
    EXPECT_EQ(refused[0].reason, "a folder on its path is a symbolic link");
    EXPECT_TRUE(fs::is_empty(outside));
    const fs::path moved = fs::path(drives.Root()) / "c" / "moved";
    EXPECT_EQ(Slurp((moved / "sub.old" / "a.txt").string()), "a");
    EXPECT_EQ(Slurp((moved / "c.txt").string()), "c");
    EXPECT_EQ(Slurp((moved / "new" / "d.txt").string()), "d");
}

// A failed entry leaves the good file it would have replaced, and no temporary file; where no
// file stood, it leaves nothing.
TEST(VerifiedReplacement, FailuresKeepTheOldFile) {
    test::RawEntry locked = Stored("a.txt", "new");
    locked.method = kMethodLZH;
    locked.lock = 1;  // demands a key before anything is read
    test::RawEntry badSum = Stored("a.txt", "new");
    badSum.method = kMethodRLE;
    badSum.checksum = 1;
    test::RawEntry cut = Stored("a.txt", "new");
    cut.compressedSize = 100;  // a stored copy that finds 3 bytes
    struct Case {
        const char* what;
        test::RawEntry entry;
    };
    for (const Case& k : {Case{"refused key", locked}, Case{"bad checksum", badSum}, Case{"cut data", cut}}) {
        SCOPED_TRACE(k.what);
        test::TempDrives drives;
        const std::string old = drives.Host("C:\\out") + "/a.txt";
        test::Write(old, "good old data");
        EXPECT_THROW(ExpandInto({k.entry}, true), Exception);
        EXPECT_EQ(Slurp(old), "good old data");
        size_t files = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(drives.Host("C:\\out"))) ++files;
        EXPECT_EQ(files, 1u) << "no temporary file stays";

        fs::remove(old);
        EXPECT_THROW(ExpandInto({k.entry}, true), Exception);
        EXPECT_TRUE(fs::is_empty(drives.Host("C:\\out")));
    }
}

TEST(VerifiedReplacement, AGoodEntryTakesTheOldFilesPlaceWithItsDateAndAttributes) {
    test::TempDrives drives;
    const std::string old = drives.Host("C:\\out") + "/a.txt";
    test::Write(old, "old");
    test::RawEntry e = Stored("a.txt", "new data");
    e.attributes = faReadOnly;
    ExpandInto({e}, true);
    EXPECT_EQ(Slurp(old), "new data");
    EXPECT_EQ(FileGetDate("C:\\out\\a.txt"), e.dateTime);
    EXPECT_TRUE(FileGetAttr("C:\\out\\a.txt") & faReadOnly);

    // A read-only file is not replaced, as a create would refuse it: the entry is skipped.
    const std::vector<Refusal> refused = ExpandInto({Stored("a.txt", "newer")}, true);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason, "the file at its name is read-only");
    EXPECT_EQ(Slurp(old), "new data");
}

// A target no DOS path names has its room measured through the folder itself: the volume's
// free bytes (drive 0 to the probe) and the bytes of the file an entry replaces; the message
// names the file by its host path.
TEST(HeldTarget, RoomIsMeasuredThroughAFolderNoDosPathNames) {
    test::TempDrives drives;
    const std::string host = drives.Root() + "/\u65e5\u672c/back\\slash";
    const THeldFolder target = THeldFolder::Made(THostPath{host});
    SetDiskFreeProbe([](int drive) { return drive == 0 ? 7000 : -1; });
    const auto expand = [&] {
        TArkive c;
        PrepareFolderExtraction(c, target);
        TMemoryStream archive(test::ArchiveBytes({Stored("sub\\big", std::string(10000, 'x'))}));
        c.ExpandFromStream(archive);
    };
    try {
        expand();
        ADD_FAILURE() << "no space error";
    } catch (const EInsufficientDiskSpace& e) {
        EXPECT_EQ(e.what(), "Not enough disk space to expand " + host + "/sub/big");
    }
    test::Write(host + "/sub/big", std::string(4000, 'o'));  // 7,000 + 4,000 >= 10,000
    EXPECT_NO_THROW(expand());
    SetDiskFreeProbe({});
    EXPECT_EQ(Slurp(host + "/sub/big"), std::string(10000, 'x'));
}

}  // namespace
}  // namespace presetup
