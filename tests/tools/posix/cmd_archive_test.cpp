// arkive list, extract and test on archives that are damaged, cut or hostile, and on target
// folders where something already stands at an entry's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/support/archive_bytes.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Stored;

using test::Arkive;
using test::CliRun;
using test::Slurp;
using test::Write;

class CmdArchive : public ::testing::Test {
protected:
    void SetUp() override { setenv("PRESETUP_DRIVES", (tmp.path() + "/drives").c_str(), 1); }
    void Archive(const std::string& name, const std::vector<test::RawEntry>& entries, int32_t total = -1) const {
        test::WriteFileBytes(tmp.File(name), test::ArchiveBytes(entries, "LZH", total));
    }
    size_t FilesIn(const std::string& folder) const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& f : fs::recursive_directory_iterator(tmp.File(folder))) ++n;
        return n;
    }
    test::TempDir tmp;
};

// An entry extract skips still counts towards the header's total: bytes behind the archive
// (here an entry the total does not cover) are read by none of the three commands.
TEST_F(CmdArchive, SkippedEntriesCountSoEveryCommandStopsWhereTheArchiveEnds) {
    const std::string d = tmp.path();
    for (const char* skipped : {"..\\up.txt", "in\\x.txt"}) {
        SCOPED_TRACE(skipped);
        fs::remove_all(d + "/out");
        fs::create_directories(d + "/out");
        if (std::string(skipped) == "in\\x.txt") fs::create_directory_symlink(d + "/elsewhere", d + "/out/in");
        Archive("a.qar", {Stored(skipped, "abc"), Stored("hidden.txt", "behind")}, 3);

        CliRun r = Arkive(d, "list a.qar");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("hidden"), std::string::npos) << r.out;
        EXPECT_EQ(Arkive(d, "test a.qar").out, "1 entries OK\n");
        r = Arkive(d, "extract -d out a.qar");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("skipped"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("hidden"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d + "/out/hidden.txt"));
    }
}

// Stored data are verified before they replace a file, and an archive cut at an entry
// boundary fails, from a file and from a pipe, naming the archive.
TEST_F(CmdArchive, ExtractVerifiesStoredEntriesAndFindsACutArchive) {
    const std::string d = tmp.path();
    Write(d + "/out/a.txt", "good old data");
    test::RawEntry changed = Stored("a.txt", "new");
    changed.checksum = 1;
    test::RawEntry shorter = Stored("a.txt", "new");
    shorter.originalSize = 4;
    for (const test::RawEntry& bad : {changed, shorter}) {
        Archive("bad.qar", {bad});
        const CliRun r = Arkive(d, "extract -d out bad.qar");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "arkive extract: bad.qar: a.txt: stored data do not match their size or checksum\n");
        EXPECT_EQ(Slurp(d + "/out/a.txt"), "good old data");
        EXPECT_EQ(FilesIn("out"), 1u) << "no temporary file stays";
    }

    Archive("cut.qar", {Stored("one.txt", "1"), Stored("two.txt", "2")}, 2);
    const std::string whole = Slurp(d + "/cut.qar");
    Write(d + "/cut.qar", whole.substr(0, whole.size() - (25 + 7 + 1)));  // without two.txt
    const std::string message =
        "arkive extract: cut.qar: the archive ends early: its entries hold 1 of the 2 bytes its header counts\n";
    CliRun r = Arkive(d, "extract -d cut cut.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(Slurp(d + "/cut/one.txt"), "1");
    r = Arkive(d, "extract -d piped - < cut.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the archive ends early"), std::string::npos) << r.err;
}

// Something an entry cannot replace stops that entry only; a FIFO or a socket is replaced.
TEST_F(CmdArchive, ExtractSkipsWhatItCannotReplaceAndGoesOn) {
    const std::string d = tmp.path();
    const std::string out = d + "/out";
    fs::create_directories(out + "/folder.txt");
    Write(out + "/locked.txt", "keep");
    chmod((out + "/locked.txt").c_str(), 0444);
    Write(out + "/file", "not a folder");
    ASSERT_EQ(mkfifo((out + "/fifo.txt").c_str(), 0644), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = out + "/socket.txt";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);

    Archive("a.qar", {Stored("folder.txt", "F"), Stored("locked.txt", "L"), Stored("file\\below.txt", "B"),
                      Stored("fifo.txt", "P"), Stored("socket.txt", "S"), Stored("last.txt", "end")});
    const CliRun r = Arkive(d, "extract -d out a.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "arkive extract: a.qar: folder.txt: skipped (a folder stands at its name)\n"
              "arkive extract: a.qar: locked.txt: skipped (the file at its name is read-only)\n"
              "arkive extract: a.qar: file\\below.txt: skipped (its folder cannot be created)\n");
    EXPECT_TRUE(fs::is_directory(out + "/folder.txt"));
    EXPECT_EQ(Slurp(out + "/locked.txt"), "keep");
    EXPECT_EQ(Slurp(out + "/file"), "not a folder");
    for (const auto& [name, text] : {std::pair{"fifo.txt", "P"}, std::pair{"socket.txt", "S"}}) {
        ASSERT_TRUE(fs::is_regular_file(out + "/" + name)) << name;
        EXPECT_EQ(Slurp(out + "/" + name), text);
    }
    EXPECT_EQ(Slurp(out + "/last.txt"), "end");
}

// A stop signal while an entry is being written removes what holds it: a new name is gone, a
// replaced file keeps its old bytes and no temporary file stays; the process ends by the signal.
TEST_F(CmdArchive, AStopSignalLeavesNoEntryCutShort) {
    const std::vector<uint8_t> archive = test::ArchiveBytes({Stored("big.bin", std::string(200000, 'b'))});
    // Also in a folder no DOS path names, whose files are removed by their host paths.
    for (const auto& [out, replacing] : {std::pair{tmp.File("out"), false}, std::pair{tmp.File("out"), true},
                                         std::pair{tmp.File("\u65e5\u672c/back\\slash"), false},
                                         std::pair{tmp.File("\u65e5\u672c/back\\slash"), true}}) {
        SCOPED_TRACE(out + (replacing ? ": replacing a file" : ": a new name"));
        fs::remove_all(out);
        fs::create_directories(out);
        if (replacing) Write(out + "/big.bin", "old");
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            execl(test::kArkive.c_str(), "arkive", "extract", "-d", out.c_str(), "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        // Half the entry: arkive writes what it has and waits for the rest.
        ASSERT_EQ(write(input[1], archive.data(), 100000), 100000);
        bool started = false;
        for (int i = 0; i < 500 && !started; ++i) {
            for (const auto& f : fs::directory_iterator(out)) started |= fs::file_size(f.path()) >= 65536;
            if (!started) usleep(10000);
        }
        EXPECT_TRUE(started) << "no entry was being written";
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        close(input[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        std::vector<std::string> left;
        for (const auto& f : fs::directory_iterator(out)) left.push_back(f.path().filename().string());
        EXPECT_EQ(left, replacing ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});
        if (replacing) {
            EXPECT_EQ(Slurp(out + "/big.bin"), "old");
        }
    }
}

// A target folder that no DOS path names (a name Windows-1252 cannot spell, a backslash in a
// name) takes every entry, its folders and a file it replaces, and messages name its files by
// their host paths.
TEST_F(CmdArchive, ExtractsIntoAFolderNoDosPathNames) {
    const std::string out = tmp.File("\u65e5\u672c/back\\slash");
    Archive("a.qar", {Stored("top.txt", "new top"), Stored("sub\\deep\\g.txt", "deep"), Stored("caf\xE9.txt", "cafe")});
    Write(out + "/top.txt", "old");
    CliRun r = Arkive(tmp.path(), "extract -d '" + out + "' a.qar");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(out + "/top.txt"), "new top");
    EXPECT_EQ(Slurp(out + "/sub/deep/g.txt"), "deep");
    EXPECT_EQ(Slurp(out + "/caf\u00e9.txt"), "cafe");
    EXPECT_EQ(FilesIn("\u65e5\u672c"), 6u);  // back\slash, its three files, sub and deep
    // A file where the folder should be made: the message names it as the host does.
    Write(out + "/file", "x");
    r = Arkive(tmp.path(), "extract -d '" + out + "/file/in' a.qar");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(out + "/file/in"), std::string::npos) << r.err;
}

// A folder on the entries' way swapped for a link to an outside folder, again and again while
// 3,000 entries are written, leads nothing outside: the walk goes from the target's own folder
// name by name and never through a link.
TEST_F(CmdArchive, AFolderSwappedForALinkDuringExtractLeadsNothingOutside) {
    const std::string d = tmp.path();
    fs::create_directories(d + "/out/x/sub/deep");
    fs::create_directories(d + "/outside/deep");
    fs::create_directory_symlink(d + "/outside", d + "/out/x/bait");
    std::vector<test::RawEntry> entries;
    for (int i = 0; i < 3000; ++i) entries.push_back(Stored("x\\sub\\deep\\f" + std::to_string(i), "data"));
    Archive("many.qar", entries);
    std::atomic<bool> stop{false};
    long swaps = 0;
    std::thread swapper([&] {
        const std::string a = d + "/out/x/sub", b = d + "/out/x/bait";
        while (!stop) {
            if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    const CliRun r = Arkive(d, "extract -d out many.qar");
    stop = true;
    swapper.join();
    EXPECT_GT(swaps, 100);
    EXPECT_EQ(FilesIn("outside"), 1u) << "only its own folder deep; " << r.err.substr(0, 300);
}

// A report that cannot be written (standard output on a full device) fails the command.
TEST_F(CmdArchive, AReportThatCannotBeWrittenFails) {
    Archive("a.qar", {Stored("a.txt", "alpha")});
    for (const char* command : {"list", "test"}) {
        const CliRun r =
            test::RunProgram(tmp.path(), "sh", "-c \"'" + test::kArkive + "' " + command + " a.qar >/dev/full\"");
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_NE(r.err.find("cannot write the report to standard output: No space left on device"), std::string::npos)
            << command << ": " << r.err;
    }
}

// A damaged entry header says what is wrong with which header.
TEST_F(CmdArchive, ADamagedEntryHeaderSaysWhatIsWrong) {
    test::RawEntry longName = Stored("a.txt", "alpha");
    longName.nameLength = 300;
    test::RawEntry negative = Stored("b.txt", "beta");
    negative.originalSize = -5;
    const struct {
        test::RawEntry second;
        std::string message;
    } cases[] = {
        {longName, "Bad entry header at byte 55: its name length 300 is more than the 255 a name can have"},
        {negative, "Bad entry header at byte 55: its original size -5 is negative"},
    };
    for (const auto& c : cases) {
        Archive("bad.qar", {Stored("1.txt", "1234"), c.second}, 100);
        for (const char* command : {"list", "test"}) {
            const CliRun r = Arkive(tmp.path(), std::string(command) + " bad.qar");
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_NE(r.err.find("bad.qar: " + c.message), std::string::npos) << command << ": " << r.err;
        }
    }
}

// An entry whose method number no codec has is damage for test and extract, even with a checksum
// that nothing expanded would match; list shows the number.
TEST_F(CmdArchive, AnEntryOfAMethodNoCodecHasIsDamage) {
    test::RawEntry odd = Stored("odd.bin", "xyz");
    odd.method = 9;
    odd.checksum = 0;  // what an expansion into nothing would sum to
    Archive("odd.qar", {Stored("1.txt", "1234"), odd});
    const std::string message = "odd.qar: odd.bin: Unrecognized compression method: \"#9\" in header";
    for (const char* command : {"test", "extract -d out"}) {
        const CliRun r = Arkive(tmp.path(), std::string(command) + " odd.qar");
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_NE(r.err.find(message), std::string::npos) << command << ": " << r.err;
    }
    const CliRun list = Arkive(tmp.path(), "list odd.qar");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\n#9 "), std::string::npos) << list.out;
}

}  // namespace
}  // namespace presetup
