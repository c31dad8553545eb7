// The arkive program as a user runs it through a POSIX shell: exit codes, one-line errors, and round trips of a
// folder tree and of raw codec streams.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: the Windows arkive.exe is run under Wine by its own tests

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codecs/codec_table.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

using test::Arkive;
using test::AvailableMethods;
using test::CliRun;
using test::Slurp;
using test::Write;

std::string Big() {
    std::string s;
    for (int i = 0; s.size() < 100000; ++i) s += "line " + std::to_string(i % 97) + " of a longer text\n";
    return s;
}

class ArkiveCli : public ::testing::Test {
protected:
    void SetUp() override { setenv("PRESETUP_DRIVES", (tmp.path() + "/drives").c_str(), 1); }
    test::TempDir tmp;
};

TEST_F(ArkiveCli, PackListExtractTestRoundTripAFolderTree) {
    const std::string d = tmp.path();
    Write(d + "/tree/a.txt", "alpha\n");
    Write(d + "/tree/sub/b.bin", std::string("\x00\x01\x94\x94\x94\xff", 6));
    Write(d + "/tree/sub/deeper/Pré.txt", Big());
    Write(d + "/tree/empty", "");
    for (const std::string& m : AvailableMethods()) {
        SCOPED_TRACE(m);
        CliRun r = Arkive(d, "pack -m " + m + " out.qar tree");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = Arkive(d, "list out.qar");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("tree\\sub\\deeper\\Pré.txt"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("tree\\a.txt"), std::string::npos) << r.out;
        r = Arkive(d, "test out.qar");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "4 entries OK\n");
        fs::remove_all(d + "/x");
        r = Arkive(d, "extract -d x out.qar");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* f : {"a.txt", "sub/b.bin", "sub/deeper/Pré.txt", "empty"})
            EXPECT_TRUE(Slurp(d + "/x/tree/" + f) == Slurp(d + "/tree/" + f)) << f;
    }
}

TEST_F(ArkiveCli, ExtractMakesScriptsAndNativeProgramsExecutable) {
    const std::string d = tmp.path();
    Write(d + "/tree/run.sh", "#!/bin/sh\nexit 0\n");
    fs::create_directories(d + "/tree/bin");
    fs::copy_file("/bin/true", d + "/tree/bin/tool");
    Write(d + "/tree/notes.txt", "#!text, by its name, but a script by its bytes\nand this is plain\n");
    Write(d + "/tree/plain.txt", "plain\n");
    ASSERT_EQ(Arkive(d, "pack -m LH5 t.qar tree").exitCode, 0);
    const CliRun r = Arkive(d, "extract -d x t.qar");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto executable = [&](const std::string& f) { return access((d + "/x/tree/" + f).c_str(), X_OK) == 0; };
    EXPECT_TRUE(executable("run.sh"));
    EXPECT_TRUE(executable("bin/tool"));
    EXPECT_TRUE(executable("notes.txt"));  // the rule reads the bytes, not the name
    EXPECT_FALSE(executable("plain.txt"));
    EXPECT_EQ(std::system((d + "/x/tree/bin/tool").c_str()), 0);
}

TEST_F(ArkiveCli, ExtractSelectsNamesAndStripsRootedNames) {
    const std::string d = tmp.path();
    Write(d + "/one.txt", "1");
    Write(d + "/two.txt", "2");
    ASSERT_EQ(Arkive(d, "pack -m NON a.qar one.txt two.txt").exitCode, 0);
    ASSERT_EQ(Arkive(d, "extract -d sel a.qar TWO.TXT").exitCode, 0);
    EXPECT_FALSE(fs::exists(d + "/sel/one.txt"));
    EXPECT_EQ(Slurp(d + "/sel/two.txt"), "2");

    // A root-relative entry name lands below the target folder.
    test::RawEntry rooted;
    rooted.name = "\\etc\\rooted.txt";
    rooted.data = {'r'};
    test::WriteFileBytes(d + "/rooted.qar", test::ArchiveBytes({rooted}));
    CliRun r = Arkive(d, "extract -d out rooted.qar");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(d + "/out/etc/rooted.txt"), "r");

    // A name that matches nothing is reported, and the run fails.
    r = Arkive(d, "extract -d sel a.qar two.txt three.txt");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "arkive extract: a.qar: no entry named three.txt\n");
}

// Each unsafe entry is skipped with one line naming it; the others are written and the run
// fails at the end.
TEST_F(ArkiveCli, ExtractSkipsUnsafeEntriesAndGoesOn) {
    const std::string d = tmp.path();
    std::vector<test::RawEntry> entries;
    for (const char* name : {"..\\escape.txt", "ok1.txt", "bad\x1b[2Jname", "ok2.txt"}) {
        test::RawEntry e;
        e.name = name;
        e.data = {'x'};
        entries.push_back(e);
    }
    test::WriteFileBytes(d + "/mixed.qar", test::ArchiveBytes(entries));
    fs::create_directories(d + "/inner");
    const CliRun r = Arkive(d + "/inner", "extract ../mixed.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "arkive extract: ../mixed.qar: ..\\escape.txt: skipped (unsafe entry name)\n"
              "arkive extract: ../mixed.qar: bad\\033[2Jname: skipped (unsafe entry name)\n");
    EXPECT_FALSE(fs::exists(d + "/escape.txt"));
    EXPECT_EQ(Slurp(d + "/inner/ok1.txt"), "x");
    EXPECT_EQ(Slurp(d + "/inner/ok2.txt"), "x");
}

// A file that an entry would replace stays as it is when the entry fails.
TEST_F(ArkiveCli, ExtractKeepsAGoodFileWhenItsReplacementFails) {
    const std::string d = tmp.path();
    Write(d + "/secret.txt", Big());
    ASSERT_EQ(Arkive(d, "pack -m LZH -k 77 -l 2 s.qar secret.txt").exitCode, 0);
    ASSERT_EQ(Arkive(d, "extract -d out -k 77 s.qar").exitCode, 0);
    const CliRun r = Arkive(d, "extract -d out s.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "arkive extract: s.qar: secret.txt: File locked -- valid key required\n");
    EXPECT_TRUE(Slurp(d + "/out/secret.txt") == Big());
    EXPECT_EQ(std::distance(fs::directory_iterator(d + "/out"), fs::directory_iterator()), 1);
}

// extract measures the free space where it writes (here a small disk mounted below Z:, whose
// root has room to spare) and names the entry that does not fit, before writing any of it.
TEST_F(ArkiveCli, ExtractChecksTheSpaceOfTheFolderItWritesTo) {
    const std::string d = tmp.path();
    Write(d + "/big.txt", Big());
    ASSERT_EQ(Arkive(d, "pack -m LZH a.qar big.txt").exitCode, 0);
    fs::create_directories(d + "/small");
    test::SmallDisk disk(d + "/small", "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (" << disk.Error() << ")";
    const CliRun r = Arkive(d, "extract -d small a.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "arkive extract: a.qar: big.txt: Not enough disk space to expand " + d + "/small/big.txt\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(d + "/small"), fs::directory_iterator()), 0);
}

// Any host folder takes an extraction, and an archive is read by its host name, whatever either
// holds: only the entries' names are spoken in Windows-1252. A folder too long for a name below
// it in its DOS spelling is refused before anything is made.
TEST_F(ArkiveCli, ExtractTakesAnyHostFolder) {
    const std::string d = tmp.path();
    Write(d + "/f", "data");
    ASSERT_EQ(Arkive(d, "pack -m NON a.qar f").exitCode, 0);
    Write(d + "/back\\slash.qar", Slurp(d + "/a.qar"));
    for (const std::string folder : {"snow\u2603", "\u65e5\u672c/back\\slash/new"}) {
        const CliRun r = Arkive(d, "extract -d '" + folder + "' a.qar");
        EXPECT_EQ(r.exitCode, 0) << folder << ": " << r.err;
        EXPECT_EQ(Slurp(d + "/" + folder + "/f"), "data") << folder;
    }
    const std::string tooLong(250, 'd');
    CliRun r = Arkive(d, "extract -d " + tooLong + " a.qar");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("longer than 254 characters"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d + "/" + tooLong));
    r = Arkive(d, "extract -d x 'back\\slash.qar'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(d + "/x/f"), "data");
}

// list and test read an archive from a pipe, and test finds what is missing or damaged.
TEST_F(ArkiveCli, TestReportsCutAndDamagedArchives) {
    const std::string d = tmp.path();
    Write(d + "/a.txt", "alpha");
    Write(d + "/b.txt", Big());
    ASSERT_EQ(Arkive(d, "pack -m NON ok.qar a.txt b.txt").exitCode, 0);
    // "cat ok.qar | arkive ...": arkive reads a pipe.
    const auto piped = [&](const std::string& verb) {
        return test::RunProgram(d, "cat", "ok.qar | '" + test::kArkive + "' " + verb + " /dev/stdin");
    };
    CliRun r = piped("list");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("b.txt"), std::string::npos) << r.out;
    r = piped("test");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 entries OK\n");

    const std::string ok = Slurp(d + "/ok.qar");
    const size_t second = 21 + 25 + 5 + 5;  // where b.txt's header begins
    Write(d + "/cut-header.qar", ok.substr(0, second + 10));
    Write(d + "/cut-before-total.qar", ok.substr(0, second));
    std::string flipped = ok;
    flipped[second - 2] ^= 1;  // a byte of a.txt's stored data
    Write(d + "/flipped.qar", flipped);
    test::ExpectCliErrors(d, "test ",
                          {
                              {"cut-header.qar", 1, "the archive ends inside an entry header"},
                              {"cut-before-total.qar", 1, "the archive ends early"},
                              {"flipped.qar", 1, "a.txt: stored data do not match their size or checksum"},
                          });
}

// On a terminal, test shows an entry's progress by the bytes it expands to: 4 MB of zeros pack
// into one input buffer, which alone would give a single step.
TEST_F(ArkiveCli, TestShowsProgressOfAnEntryThatExpandsFromLittleInput) {
    const std::string d = tmp.path();
    Write(d + "/zeros.bin", std::string(4000000, '\0'));
    ASSERT_EQ(Arkive(d, "pack -m LH5 z.qar zeros.bin").exitCode, 0);
    ASSERT_LT(fs::file_size(d + "/z.qar"), 8192u);
    // script(1) gives arkive a terminal; its output is what the terminal showed.
    const CliRun r = test::RunProgram(d, "script", "-qec \"'" + test::kArkive + "' test z.qar\" /dev/null");
    if (r.exitCode == 127) GTEST_SKIP() << "no script(1)";
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* step : {" 26% zeros.bin", " 52% zeros.bin", " 78% zeros.bin"})
        EXPECT_NE(r.out.find(step), std::string::npos) << step << " in " << r.out;
}

// Messages show host paths in UTF-8 and name the entry; list escapes control characters.
TEST_F(ArkiveCli, MessagesShowHostPathsAndEntries) {
    const std::string d = tmp.path();
    CliRun r = Arkive(d, "list caf\u00e9.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot open file " + d + "/caf\u00e9.qar"), std::string::npos) << r.err;

    test::RawEntry e;
    e.name = "Pr\xe9\x1b.txt";
    e.data = {'a', 'b', 'c'};
    e.method = 1;  // RLE data "abc" are the bytes themselves
    e.checksum = 5;
    test::WriteFileBytes(d + "/bad.qar", test::ArchiveBytes({e}));
    r = Arkive(d, "list bad.qar");
    EXPECT_NE(r.out.find(" Pr\u00e9\\033.txt\n"), std::string::npos) << r.out;
    r = Arkive(d, "extract -d x bad.qar");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "arkive extract: bad.qar: Pr\u00e9\\033.txt: skipped (unsafe entry name)\n");
    e.name = "Pr\xe9.txt";
    test::WriteFileBytes(d + "/bad.qar", test::ArchiveBytes({e}));
    r = Arkive(d, "extract -d x bad.qar");
    EXPECT_EQ(r.err, "arkive extract: bad.qar: Pr\u00e9.txt: Bad checksum during expansion -- data may be invalid\n");

    r = Arkive(d, "--help");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
}

TEST_F(ArkiveCli, ErrorsAreOneLineWithTheirExitCode) {
    const std::string d = tmp.path();
    Write(d + "/bad.qar", "QELT\x1bLZH and some more bytes here");
    Write(d + "/f", "data");
    test::ExpectCliErrors(d, "",
                          {
                              {"", 2, "usage", false},
                              {"frobnicate", 2, "unknown command"},
                              {"pack -m ZIP a.qar f", 2, "method must be"},
                              {"pack -l 1 a.qar f", 2, "a lock needs a key"},
                              {"decode -m LZH in out", 2, "-n SIZE"},
                              {"list bad.qar", 1, "Can't recognize compressed file header"},
                              {"list missing.qar", 1, "Cannot open file"},
                              {"encode -m NON f out", 2, "method must be RLE|LZH|LH5"},
                              {"encode -m RLE --best f out", 2, "--best needs -m LH5"},
                              {"pack --best a.qar f", 2, "--best needs -m LH5"},
                          });
}

TEST_F(ArkiveCli, EveryCommandHasItsHelp) {
    const std::string d = tmp.path();
    for (const char* command : {"pack", "list", "extract", "test", "encode", "decode", "sfx"}) {
        SCOPED_TRACE(command);
        // Anywhere among the options; nothing is done.
        const CliRun help = Arkive(d, std::string(command) + " -m LZH --help out.qar");
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.out.rfind(std::string("usage: arkive ") + command + " ", 0), 0u) << help.out;
        EXPECT_GT(std::count(help.out.begin(), help.out.end(), '\n'), 1);
        EXPECT_EQ(help.err, "");
        // A usage error points to it.
        const CliRun wrong = Arkive(d, std::string(command) + " --no-such-option");
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_NE(wrong.err.find(std::string("see arkive ") + command + " --help"), std::string::npos) << wrong.err;
    }
    EXPECT_FALSE(fs::exists(d + "/out.qar")) << "help did some work";
    // sfx packs with another method than pack by default, and its help says which.
    EXPECT_NE(Arkive(d, "pack --help").out.find("LZH (default)"), std::string::npos);
    EXPECT_NE(Arkive(d, "sfx --help").out.find("the method defaults to LH5"), std::string::npos);
    // After "--" it is an operand like any other.
    Write(d + "/f", "data");
    EXPECT_EQ(Arkive(d, "pack -m NON a.qar -- --help").exitCode, 1);
}

TEST_F(ArkiveCli, LockedArchivesNeedTheirKey) {
    const std::string d = tmp.path();
    Write(d + "/secret.txt", Big());
    const std::string m = AvailableMethods().back();
    ASSERT_EQ(Arkive(d, "pack -m " + m + " -k 4660 -l 2 s.qar secret.txt").exitCode, 0);
    EXPECT_EQ(Arkive(d, "test -k 4660 s.qar").exitCode, 0);
    const CliRun wrong = Arkive(d, "test -k 4661 s.qar");
    if (m != "NON") {
        EXPECT_EQ(wrong.exitCode, 1);
        EXPECT_NE(wrong.err.find("File locked -- valid key required"), std::string::npos) << wrong.err;
        EXPECT_NE(Arkive(d, "test s.qar").exitCode, 0);
    }
}

TEST_F(ArkiveCli, EncodeDecodeThroughPipesAndFiles) {
    const std::string d = tmp.path();
    Write(d + "/in.txt", Big());
    for (const std::string& m : AvailableMethods()) {
        if (m == "NON") continue;
        SCOPED_TRACE(m);
        CliRun r = Arkive(d, "encode -m " + m + " - enc.bin < in.txt");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("checksum ", 0), 0u) << r.out;
        const std::string size = std::to_string(fs::file_size(d + "/in.txt"));
        r = Arkive(d, "decode -m " + m + " -n " + size + " enc.bin -");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.out == Slurp(d + "/in.txt"));
        EXPECT_EQ(r.err.rfind("checksum ", 0), 0u) << r.err;  // stdout carries the data
        // Exactly the size asked for, and a cut stream is reported (one cut within the last
        // byte or two that a decoder reads ahead may not show; the checksum tells then).
        r = Arkive(d, "decode -m " + m + " -n 5 enc.bin five.txt");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(d + "/five.txt"), Slurp(d + "/in.txt").substr(0, 5));
        const std::string whole = Slurp(d + "/enc.bin");
        Write(d + "/cut.bin", whole.substr(0, whole.size() - 10));
        r = Arkive(d, "decode -m " + m + " -n " + size + " cut.bin out.txt");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("arkive decode: cut.bin: the input ended early"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d + "/out.txt"));
        // With a key, a scrambled stream decodes only with --unscramble.
        ASSERT_EQ(Arkive(d, "encode -m " + m + " -k 99 in.txt key.bin").exitCode, 0);
        ASSERT_EQ(Arkive(d, "decode -m " + m + " -n " + size + " -k 99 --unscramble key.bin k.txt").exitCode, 0);
        EXPECT_TRUE(Slurp(d + "/k.txt") == Slurp(d + "/in.txt"));
    }
}

}  // namespace
}  // namespace presetup

#endif  // _WIN32
