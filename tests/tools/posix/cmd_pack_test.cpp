// arkive pack as a user runs it: a failed run leaves the old archive, every entry comes back,
// the archive among its inputs, devices as the output, scrambled entries that grow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/payload.h"
#include "tests/shared/corpus.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Arkive;
using test::CliRun;
using test::Slurp;
using test::Write;

class CmdPack : public ::testing::Test {
protected:
    void SetUp() override { setenv("PRESETUP_DRIVES", (tmp.path() + "/drives").c_str(), 1); }
    std::string Dir() const { return tmp.path(); }
    test::TempDir tmp;
};

std::string Noise(size_t size) {
    std::mt19937 rng(3);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST_F(CmdPack, AFailedPackLeavesTheOldArchive) {
    const std::string d = Dir();
    Write(d + "/a.txt", "alpha");
    ASSERT_EQ(Arkive(d, "pack old.qar a.txt").exitCode, 0);
    const std::string old = Slurp(d + "/old.qar");
    Write(d + "/line\nbreak", "x");
    Write(d + "/snow\xE2\x98\x83", "x");
    fs::create_directories(d + "/sub");
    mkfifo((d + "/fifo").c_str(), 0600);
    for (const char* f : {"/big1", "/big2"}) {
        Write(d + f, "");
        fs::resize_file(d + f, 1200u * 1000 * 1000);
    }
    test::ExpectCliErrors(d, "pack ",
                          {
                              {"old.qar a.txt missing.txt", 1, "Cannot open file missing.txt"},
                              {"old.qar a.txt fifo", 1, "not a regular file"},
                              {"old.qar /dev/zero", 1, "not a regular file"},
                              {"old.qar a.txt 'line\nbreak'", 1, "control character"},
                              {"old.qar 'snow\xE2\x98\x83'", 1, "Windows-1252"},
                              {"old.qar big1 big2", 1, "Archive too large"},
                              {"old.qar old.qar", 1, "nothing to pack", false},  // after the warning that it is skipped
                              {"-m NON -k 7 -l 2 old.qar a.txt", 2, "lock 2"},
                              {"-j 0 old.qar a.txt", 2, "jobs"},
                          },
                          [&](const test::CliError&) { EXPECT_TRUE(Slurp(d + "/old.qar") == old); });
    // From a folder below: a ".." name is refused too.
    const CliRun up = Arkive(d + "/sub", "pack ../old.qar ../a.txt");
    EXPECT_EQ(up.exitCode, 1);
    EXPECT_NE(up.err.find("\"..\""), std::string::npos) << up.err;
    EXPECT_TRUE(Slurp(d + "/old.qar") == old);
    for (const auto& e : fs::directory_iterator(d)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(CmdPack, AStopSignalLeavesTheOldArchiveAndNoTemporaryFile) {
    const std::string d = Dir();
    const auto big = corpus::Make(corpus::Kind::Binary, 40u << 20);
    Write(d + "/big", std::string(big.begin(), big.end()));
    Write(d + "/old.qar", "old");
    // Stopped while it packs (or, on a fast machine, before it has begun: the same outcome).
    const std::string script =
        "cd '" + d + "' && { '" + test::kArkive +
        "' pack -m LH5 -j 1 old.qar big & p=$!; sleep 0.3; kill -TERM $p; wait $p; echo $? >rc; }";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(Slurp(d + "/rc"), "143\n");
    EXPECT_EQ(Slurp(d + "/old.qar"), "old");
    for (const auto& e : fs::directory_iterator(d)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(CmdPack, TheArchiveAmongItsInputsIsSkipped) {
    const std::string d = Dir();
    Write(d + "/a.txt", "alpha");
    Write(d + "/self.qar", std::string(100000, 's'));
    CliRun r = Arkive(d, "pack self.qar a.txt self.qar");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "arkive pack: self.qar: Can't add archive to itself\n");
    r = Arkive(d, "list self.qar");
    EXPECT_NE(r.out.find("a.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("self.qar"), std::string::npos) << r.out;
}

TEST_F(CmdPack, EveryEntryComesBack) {
    const std::string d = Dir();
    Write(d + "/a.txt", "alpha");
    Write(d + "/empty.txt", "");
    Write(d + "/z/empty", "");
    ASSERT_EQ(Arkive(d, "pack e.qar a.txt empty.txt z").exitCode, 0);
    CliRun r = Arkive(d, "test e.qar");
    EXPECT_EQ(r.out, "3 entries OK\n") << r.err;
    ASSERT_EQ(Arkive(d, "extract -d x e.qar").exitCode, 0);
    EXPECT_EQ(Slurp(d + "/x/a.txt"), "alpha");
    EXPECT_TRUE(fs::exists(d + "/x/empty.txt"));
    EXPECT_TRUE(fs::exists(d + "/x/z/empty"));
    // Only empty files: an archive that no reader lists, and the user is told.
    r = Arkive(d, "pack only.qar empty.txt");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("every file is empty"), std::string::npos) << r.err;
}

TEST_F(CmdPack, DevicesAndStandardOutputAsTheArchive) {
    const std::string d = Dir();
    Write(d + "/tree/a.txt", "alpha");
    Write(d + "/tree/b.txt", std::string(5000, 'b'));
    EXPECT_EQ(Arkive(d, "pack /dev/null tree").exitCode, 0);
    ASSERT_EQ(Arkive(d, "pack file.qar tree").exitCode, 0);
    // Standard output as a file and as a pipe.
    const CliRun toFile = Arkive(d, "pack /dev/stdout tree");
    const CliRun toPipe = Arkive(d, "pack /dev/stdout tree | cat");
    EXPECT_TRUE(toFile.out == Slurp(d + "/file.qar")) << toFile.err;
    EXPECT_TRUE(toPipe.out == Slurp(d + "/file.qar")) << toPipe.err;
    // "-" is standard output, as other commands read "-" as standard input.
    const CliRun dash = Arkive(d, "pack - tree | cat");
    EXPECT_TRUE(dash.out == Slurp(d + "/file.qar")) << dash.err;
    EXPECT_FALSE(fs::exists(d + "/-"));
}

TEST_F(CmdPack, ScrambledEntriesKeepTheirMethodWhenTheyGrow) {
    const std::string d = Dir();
    Write(d + "/noise", Noise(20000));
    for (const char* m : {"RLE", "LZH", "LH5"}) {
        SCOPED_TRACE(m);
        ASSERT_EQ(Arkive(d, std::string("pack -m ") + m + " -k 4660 -l 2 s.qar noise").exitCode, 0);
        EXPECT_EQ(Arkive(d, "list s.qar").out.rfind(m, 0), 0u) << Arkive(d, "list s.qar").out;
        EXPECT_EQ(Slurp(d + "/s.qar").find(Noise(20000).substr(0, 64)), std::string::npos) << "plain data";
        fs::remove_all(d + "/x");
        ASSERT_EQ(Arkive(d, "extract -k 4660 -d x s.qar").exitCode, 0);
        EXPECT_TRUE(Slurp(d + "/x/noise") == Noise(20000));
    }
}

// A name that a Windows target would give back as another file's, or that two sources share as
// Windows compares names, is refused naming the files; nothing is written.
TEST_F(CmdPack, RefusesNamesWindowsWouldTakeForOthers) {
    const std::string d = Dir();
    Write(d + "/d/notes", "the other file");
    Write(d + "/d/notes.", "dot");
    Write(d + "/d/trail ", "space");
    Write(d + "/d/Caf\u00e9.txt", "upper");
    Write(d + "/d/CAF\u00c9.TXT", "lower");
    Write(d + "/one/same.txt", "1");
    test::ExpectCliErrors(
        d, "pack -m NON a.qar ",
        {
            {"'d/notes.'", 1, "Cannot pack d/notes. (a name that ends in a dot or a space, which Windows cannot hold)"},
            {"'d/trail '", 1, "Cannot pack d/trail  (a name that ends in a dot or a space"},
            {"'d/Caf\u00e9.txt' 'd/CAF\u00c9.TXT'", 1,
             "Cannot pack d/CAF\u00c9.TXT (its name d\\CAF\u00c9.TXT is that of d/Caf\u00e9.txt too"},
            {"one/same.txt one/same.txt", 1,
             "Cannot pack one/same.txt (its name one\\same.txt is that of one/same.txt too"},
        },
        [&](const test::CliError&) { EXPECT_FALSE(fs::exists(d + "/a.qar")); });
}

// Sources are read by their host names, and archives, setups and extracted files written, in
// folders whose names Windows-1252 cannot spell too.
TEST_F(CmdPack, ReadsSourcesByTheirHostNames) {
    const std::string d = Dir();
    const std::string folder = d + "/\u65e5\u672c/back\\slash";
    Write(folder + "/f.txt", "far away");
    ASSERT_EQ(chmod((folder + "/f.txt").c_str(), 0444), 0);
    CliRun r = Arkive(folder, "pack -m NON '" + d + "/a.qar' f.txt");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Arkive(d, "list a.qar");
    EXPECT_NE(r.out.find(" R--A "), std::string::npos) << r.out;
    r = Arkive(d, "extract -d x a.qar");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(d + "/x/f.txt"), "far away");
    // Archives and setups made and read there too.
    Write(folder + "/stub", std::string("#!fake stub\n") + kStubMark);
    for (const char* args : {"pack -m NON here.qar f.txt", "test here.qar", "list here.qar",
                             "sfx --stub stub -o setup f.txt", "extract -d out here.qar"}) {
        r = Arkive(folder, args);
        EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err;
    }
    EXPECT_EQ(Slurp(folder + "/out/f.txt"), "far away");
}

// The file size limit (SIGXFSZ) ends a run like a stop signal: its temporary file is removed.
TEST_F(CmdPack, TheFileSizeLimitLeavesNoTemporaryFile) {
    const std::string d = Dir();
    Write(d + "/noise", Noise(200000));
    const CliRun r =
        test::RunProgram(d, "sh", "-c \"ulimit -f 64; exec '" + test::kArkive + "' pack -m NON out.qar noise\"");
    EXPECT_NE(r.exitCode, 0);
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(d))
        if (f.path().filename().string()[0] != '.' || f.path().extension() == ".tmp")
            left.push_back(f.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"noise"});
}

}  // namespace
}  // namespace presetup
