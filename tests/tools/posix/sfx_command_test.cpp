// arkive sfx as a user runs it: from a folder to a bootstrapper in one command with the stub
// it finds, the four-operand form beside it, and what either refuses.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: the Windows arkive.exe is run under Wine by its own tests

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/payload.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/program_images.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_files.h"
#include "tools/sfx.h"
#include "tools/sfx_texts.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

using test::Arkive;
using test::CliRun;
using test::Slurp;
using test::Write;

// Fake stubs, marked as ours.
const std::string kStub = std::string("#!fake linux stub\n") + kStubMark;
const std::string kWindowsStub = std::string("MZ fake windows stub") + kStubMark;
// The installed stub of each target, by its file name in share/presetup/.
const struct {
    std::string target, file, content, output;
} kInstalled[] = {
    {"linux", "presetup", kStub, "setup"},
    {"linux-arm64", "presetup-arm64", "#!fake arm64 stub\n", "setup"},
    {"windows", "presetup.exe", kWindowsStub, "setup.exe"},
    {"windows-x64", "presetup-x64.exe", "MZ fake x64 stub", "setup.exe"},
};

// A bootstrapper taken apart again: the stub the trailer locates, the texts, the archive.
struct Parts {
    std::string stub;
    std::vector<std::string> texts;
    std::string archive;
};

Parts Split(const std::string& program) {
    Parts p;
    const size_t n = program.size();
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(program[i]); };
    const size_t image = (byte(n - 4) + 256u * byte(n - 3)) * 10 + byte(n - 2);
    p.stub = program.substr(0, image);
    size_t at = image + 1;
    for (int i = 0; i < 8; ++i) {
        p.texts.push_back(program.substr(at + 1, byte(at)));
        at += 1 + byte(at);
    }
    p.archive = program.substr(at, n - 4 - at);
    return p;
}

class SfxCommand : public ::testing::Test {
protected:
    void SetUp() override {
        Write(d + "/stub", kStub);
        Write(d + "/dist/readme.txt", "read me\n");
        Write(d + "/dist/Pré.txt", "acentos\n");
        Write(d + "/dist/install.sh", "#!/bin/sh\n");
    }
    // The entry names of the archive in a bootstrapper, as arkive list shows them.
    std::string Entries(const std::string& program) {
        Write(d + "/payload.qlt", Split(Slurp(d + "/" + program)).archive);
        const CliRun r = Arkive(d, "list payload.qlt");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string names;
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            names += (names.empty() ? "" : " ") + line.substr(line.rfind(' ') + 1);
            at = end + 1;
        }
        return names;
    }
    // A copy of arkive in an installed tree below d (usr/bin/arkive), without stubs until
    // InstallStubs.
    std::string InstalledArkive() {
        fs::create_directories(d + "/usr/bin");
        fs::copy_file(test::kArkive, d + "/usr/bin/arkive", fs::copy_options::skip_existing);
        return d + "/usr/bin/arkive";
    }
    void InstallStubs() {
        for (const auto& s : kInstalled) Write(d + "/usr/share/presetup/" + s.file, s.content);
    }
    test::TempDir tmp;
    const std::string d = tmp.path();
};

TEST_F(SfxCommand, AFolderBecomesABootstrapperInOneStep) {
    CliRun r = Arkive(d, "sfx --stub stub --run install.sh -m LH5 -j 2 dist");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The default name of a Linux program, executable, the stub first and the built-in texts.
    struct stat st {};
    ASSERT_EQ(stat((d + "/setup").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    const Parts parts = Split(Slurp(d + "/setup"));
    EXPECT_EQ(parts.stub, kStub);
    const auto& english = cli::EnglishSfxTexts(cli::TSfxTextsFor::Linux);
    EXPECT_EQ(parts.texts, std::vector<std::string>(english.begin(), english.end()));
    // Named relative to the folder; --run's file is the program the bootstrapper starts.
    EXPECT_EQ(Entries("setup"), "Pré.txt qov_s32.exe readme.txt");
    Write(d + "/payload.qlt", parts.archive);
    EXPECT_EQ(Arkive(d, "extract -d x payload.qlt").exitCode, 0);
    EXPECT_EQ(Slurp(d + "/x/qov_s32.exe"), "#!/bin/sh\n");

    // Files as operands go under their own names; texts of one's own; a Windows stub gives
    // setup.exe.
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\nPr\xC3\xA9\n");
    Write(d + "/win.exe", kWindowsStub);
    r = Arkive(d, "sfx --stub win.exe --texts texts.txt --run dist/install.sh dist/readme.txt dist/install.sh");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Parts windows = Split(Slurp(d + "/setup.exe"));
    EXPECT_EQ(windows.stub, kWindowsStub);
    EXPECT_EQ(windows.texts.back(), "Pr\xE9");
    EXPECT_EQ(Entries("setup.exe"), "readme.txt qov_s32.exe");
}

TEST_F(SfxCommand, PacksWithLh5AndSaysWhatItMade) {
    Write(d + "/dist/big.txt", std::string(5000, 'b'));
    CliRun r = Arkive(d, "sfx --stub stub --run install.sh dist");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string setup = Slurp(d + "/setup");
    EXPECT_EQ(r.out,
              "setup: 4 entries, 5026 bytes in, " + std::to_string(setup.size()) + " bytes out, LH5, stub stub\n");
    Write(d + "/payload.qlt", Split(setup).archive);
    EXPECT_NE(Arkive(d, "list payload.qlt").out.find("\nLH5 "), std::string::npos);  // big.txt
    // pack keeps the format's own default.
    ASSERT_EQ(Arkive(d, "pack plain.qlt dist/big.txt").exitCode, 0);
    EXPECT_EQ(Arkive(d, "list plain.qlt").out.find("LZH "), 0u);

    // Texts the dialog cannot show whole are built, with a warning naming each.
    Write(d + "/texts.txt", "&Abbrechen\n" + std::string(40, 'n') + " " + std::string(40, 'n') + " " +
                                std::string(40, 'n') + "\n3\n4\n5\nEinen Moment\n7\nSetup\n");
    r = Arkive(d, "sfx --stub stub --texts texts.txt --run install.sh -o long dist");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: text 2 (line 2) needs 3 lines in the dialog's label"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    ASSERT_EQ(Arkive(d, "pack -m NON parts.qlt dist/readme.txt").exitCode, 0);
    r = Arkive(d, "sfx stub texts.txt parts.qlt parts-setup");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: text 2 (line 2)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "parts-setup: 1 entries, 8 bytes in, " + std::to_string(Slurp(d + "/parts-setup").size()) +
                         " bytes out, NON, stub stub\n");
}

TEST_F(SfxCommand, ATreeOfFoldersIsPackedWithItsFolders) {
    Write(d + "/app/install.sh", "#!/bin/sh\n");
    Write(d + "/app/docs/manual.txt", "manual");
    Write(d + "/app/docs/deep/more.txt", "more");
    const CliRun r = Arkive(d, "sfx --stub stub --run install.sh -o tree-setup app");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Entries("tree-setup"), "docs\\deep\\more.txt docs\\manual.txt qov_s32.exe");
}

TEST_F(SfxCommand, TheSetupProgramAndItsWarning) {
    // Without a program to start: a warning, and the bootstrapper is still written.
    CliRun r = Arkive(d, "sfx --stub stub -o plain dist");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the payload holds neither qov_s32.exe nor qov_s16.exe"), std::string::npos) << r.err;
    // A 16-bit setup program, under any case, is enough.
    Write(d + "/old/QOV_S16.EXE", "16");
    r = Arkive(d, "sfx --stub stub -o old-setup old");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // --run names a file outside the folder too; it is added.
    Write(d + "/tools/go.sh", "#!/bin/sh\n");
    r = Arkive(d, "sfx --stub stub -o added --run tools/go.sh dist");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Entries("added"), "Pré.txt install.sh readme.txt qov_s32.exe");

    Write(d + "/taken/qov_s32.exe", "already");
    Write(d + "/taken/other.exe", "other");
    test::ExpectCliErrors(d, "sfx --stub stub -o refused ",
                          {
                              {"--run other.exe taken", 2, "the payload holds qov_s32.exe already"},
                              {"--run missing.sh dist", 2, "no such file"},
                          });
    EXPECT_FALSE(fs::exists(d + "/refused"));
}

TEST_F(SfxCommand, TheFourOperandFormIsToldApart) {
    ASSERT_EQ(Arkive(d, "pack -m NON parts.qlt dist/readme.txt").exitCode, 0);
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
    // A new OUT, and an existing one rebuilt (STUB is a stub of ours): the parts put together.
    for (int round = 0; round < 2; ++round) {
        const CliRun r = Arkive(d, "sfx stub texts.txt parts.qlt out");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Parts parts = Split(Slurp(d + "/out"));
        EXPECT_EQ(parts.archive, Slurp(d + "/parts.qlt"));
        EXPECT_EQ(parts.texts.back(), "8");
    }
    // Errors of the parts: one line, exit 1, no program.
    Write(d + "/big", std::string(655360, 'S'));
    for (const char* args : {"big texts.txt parts.qlt setup2", "stub missing.txt parts.qlt setup2",
                             "stub texts.txt stub setup2", "/dev/zero texts.txt parts.qlt setup2"}) {
        const CliRun r = Arkive(d, std::string("sfx ") + args);
        EXPECT_EQ(r.exitCode, 1) << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(d + "/setup2"));
    // OUT exists and the first is no stub: four files to pack (with the installed stub).
    const std::string installed = InstalledArkive();
    InstallStubs();
    CliRun r = test::RunProgram(d, installed, "sfx texts.txt stub dist/readme.txt out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Entries("setup"), "texts.txt stub readme.txt out");
    // "--" asks for packing whatever the operands are.
    r = test::RunProgram(d, installed, "sfx -o setup2 -- stub texts.txt parts.qlt out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Entries("setup2"), "stub texts.txt parts.qlt out");
}

TEST_F(SfxCommand, RefusesWhatWouldMakeABrokenSetup) {
    Write(d + "/win.exe", kWindowsStub);
    test::ExpectCliErrors(
        d, "sfx -o broken ",
        {
            {"--stub stub", 2, "needs a folder or files"},
            {"--stub stub --target linux dist", 2, "not both"},
            {"--target macos dist", 2, "--target must be linux, linux-arm64, windows or windows-x64, not \"macos\""},
            {"--stub missing dist", 1, "cannot read the stub"},
            {"--stub /dev/zero dist", 1, "not a regular file"},
            {"--stub stub -m ZIP dist", 2, "method must be"},
            {"--stub stub -m LZH --best dist", 2, "--best needs -m LH5"},
            {"--stub stub --texts stub dist", 1, "8 lines"},
        });
    EXPECT_FALSE(fs::exists(d + "/broken"));
    // A bootstrapper written inside the folder it packs is not packed into itself.
    const CliRun r = Arkive(d, "sfx --stub stub --run install.sh -o dist/setup dist");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Entries("dist/setup"), "Pré.txt qov_s32.exe readme.txt");
}

// Every entry goes to C:\temp\ followed by its name, and the run's paths hold 255 characters:
// a longer name would be skipped by the run, so neither form builds such a setup.
TEST_F(SfxCommand, RefusesANameTooLongForTheTemporaryFolder) {
    const std::string fits(247, 'f'), tooLong(250, 'x');
    for (const std::string& file : {"fits/" + fits, fits}) Write(d + "/" + file, "247 + 8 = 255");
    for (const std::string& file : {"long/" + tooLong, tooLong}) Write(d + "/" + file, "250 + 8 = 258");
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
    ASSERT_EQ(Arkive(d, "pack -m NON fits.qlt " + fits).exitCode, 0);
    ASSERT_EQ(Arkive(d, "pack -m NON long.qlt " + tooLong).exitCode, 0);
    EXPECT_EQ(Arkive(d, "sfx --stub stub -o fits-setup fits").exitCode, 0);
    EXPECT_EQ(Arkive(d, "sfx stub texts.txt fits.qlt fits-parts").exitCode, 0);
    const struct {
        std::string args, file;
    } cases[] = {
        {"sfx --stub stub -o long-setup long", "long/" + tooLong},
        {"sfx stub texts.txt long.qlt long-setup", "long.qlt"},
    };
    for (const auto& c : cases) {
        const CliRun r = Arkive(d, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.file + ": entry " + tooLong + ": "), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find(c.file + ": entry "), r.err.rfind(c.file + ": entry ")) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find("258 characters"), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(d + "/long-setup"));
}

// The run copies its archive to C:\temp\qov.dat and expands from it: an entry of that name (or
// below a folder of that name) can never be written there, and every run of such a setup would
// fail its expansion, so neither form builds one. The name elsewhere in the tree is any other.
TEST_F(SfxCommand, RefusesAnEntryAtTheTemporaryArchivesName) {
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
    Write(d + "/deep/docs/qov.dat", "not the archive");
    EXPECT_EQ(Arkive(d, "sfx --stub stub -o deep-setup deep").exitCode, 0);
    const struct {
        std::string file, entry;
    } cases[] = {
        {"qov.dat", "qov.dat"},
        {"QOV.Dat", "QOV.Dat"},
        {"qov.dat/inner.txt", "qov.dat\\inner.txt"},
    };
    for (const auto& c : cases) {
        const std::string source = d + "/src";
        fs::remove_all(source);
        Write(source + "/" + c.file, "mine");
        Write(source + "/readme.txt", "read me");
        const CliRun r = Arkive(d, "sfx --stub stub -o broken src");
        EXPECT_EQ(r.exitCode, 1) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find("src/" + c.file + ": entry " + c.entry + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("qov.dat"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(d + "/broken")) << c.file;
    }
    Write(d + "/qov.dat", "mine");
    ASSERT_EQ(Arkive(d, "pack -m NON dat.qlt qov.dat").exitCode, 0);
    const CliRun r = Arkive(d, "sfx stub texts.txt dat.qlt parts-setup");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("dat.qlt: entry qov.dat: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("dat.qlt: entry"), r.err.rfind("dat.qlt: entry")) << r.err;
    EXPECT_FALSE(fs::exists(d + "/parts-setup"));
}

TEST_F(SfxCommand, ListTestAndExtractReadTheArchiveOfASetupFile) {
    ASSERT_EQ(Arkive(d, "sfx --stub stub --run install.sh -o linux-setup dist").exitCode, 0);
    // A Windows setup signed afterwards: the certificate table follows the payload.
    std::vector<uint8_t> pe = test::PeImage({0x400, 0x200});
    pe.insert(pe.end(), kStubMark, kStubMark + sizeof kStubMark - 1);
    test::WriteFileBytes(d + "/win.exe", pe);
    ASSERT_EQ(Arkive(d, "sfx --stub win.exe --run install.sh -o signed.exe dist").exitCode, 0);
    auto signedBytes = test::ReadFileBytes(d + "/signed.exe");
    test::AppendSignature(signedBytes);
    test::WriteFileBytes(d + "/signed.exe", signedBytes);
    EXPECT_EQ(Entries("linux-setup"), "Pré.txt qov_s32.exe readme.txt");  // the archive, split off
    const std::string listing = Arkive(d, "list payload.qlt").out;
    for (const std::string setup : {"linux-setup", "signed.exe"}) {
        SCOPED_TRACE(setup);
        CliRun r = Arkive(d, "list " + setup);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, listing);
        r = Arkive(d, "test " + setup);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "3 entries OK\n");
        fs::remove_all(d + "/x");
        r = Arkive(d, "extract -d x " + setup);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(d + "/x/qov_s32.exe"), "#!/bin/sh\n");
        EXPECT_EQ(Slurp(d + "/x/readme.txt"), "read me\n");
    }
    // A program without payload is no archive, and is told so as before.
    Write(d + "/bare", kStub + std::string(100, 'x'));
    const CliRun r = Arkive(d, "list bare");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Can't recognize"), std::string::npos) << r.err;
}

// The stubs arkive finds relative to itself, in an installed tree and in this build tree.
TEST_F(SfxCommand, FindsTheInstalledStubs) {
    const std::string prefix = d + "/usr";
    const std::string arkive = InstalledArkive();
    CliRun r = test::RunProgram(d, arkive, "sfx dist");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no linux stub (presetup) in " + prefix + "/share/presetup"), std::string::npos) << r.err;

    InstallStubs();
    r = test::RunProgram(d, arkive, "--version");
    for (const auto& s : kInstalled) {
        EXPECT_NE(r.out.find(s.target + " stub: " + prefix + "/share/presetup/" + s.file + "\n"), std::string::npos)
            << r.out;
        // Each target's stub under the name of its system's programs.
        ASSERT_EQ(test::RunProgram(d, arkive, "sfx --target " + s.target + " --run install.sh dist").exitCode, 0)
            << s.target;
        EXPECT_EQ(Split(Slurp(d + "/" + s.output)).stub, s.content) << s.target;
        fs::remove(d + "/" + s.output);
    }
    // No target: this host's.
    ASSERT_EQ(test::RunProgram(d, arkive, "sfx --run install.sh dist").exitCode, 0);
    EXPECT_EQ(Split(Slurp(d + "/setup")).stub, kStub);

    // This build's arkive uses this build's stub, for this build's target only.
    r = Arkive(d, "--version");
    EXPECT_NE(r.out.find("linux stub: " PRESETUP_BINARY_DIR "/app/presetup\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("arm64 stub: " PRESETUP_BINARY_DIR "/app/"), std::string::npos) << r.out;
}

// OUT that names one of the setup's parts is refused before anything is written; a file of a
// SOURCE folder that is OUT is left out, and only then is it known whether anything starts.
TEST_F(SfxCommand, RefusesAnOutputThatIsOneOfItsParts) {
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
    for (const char* args :
         {"--stub stub --run dist/install.sh -o dist/install.sh dist", "--stub stub --run dist/install.sh -o stub dist",
          "--stub stub -o texts.txt --texts texts.txt dist",
          "--stub stub -o dist/readme.txt dist/readme.txt dist/install.sh"}) {
        const CliRun r = Arkive(d, std::string("sfx ") + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("the setup would be written over it"), std::string::npos) << args << ": " << r.err;
    }
    EXPECT_EQ(Slurp(d + "/dist/install.sh"), "#!/bin/sh\n");
    EXPECT_EQ(Slurp(d + "/dist/readme.txt"), "read me\n");
    EXPECT_EQ(Slurp(d + "/stub"), kStub);
    EXPECT_EQ(Slurp(d + "/texts.txt"), "1\n2\n3\n4\n5\n6\n7\n8\n");

    Write(d + "/old/qov_s32.exe", "an earlier setup");
    Write(d + "/old/data.txt", "data");
    const CliRun r = Arkive(d, "sfx --stub stub -o old/qov_s32.exe old");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("the bootstrapper will start nothing"), std::string::npos) << r.err;
    EXPECT_EQ(Entries("old/qov_s32.exe"), "data.txt");

    // "-" is standard output.
    const CliRun piped = Arkive(d, "sfx --stub stub --run dist/install.sh -o - dist | cat");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(Split(piped.out).stub, kStub);
    EXPECT_FALSE(fs::exists(d + "/-"));
}

// Each file goes in under its own host name; names Windows would not tell apart are refused.
TEST_F(SfxCommand, PacksEachFileByItsOwnName) {
    Write(d + "/inst.sh.", "#!/bin/sh\necho dotted\n");
    ASSERT_EQ(Arkive(d, "sfx --stub stub --run inst.sh. -o setup dist").exitCode, 0);
    Write(d + "/payload.qlt", Split(Slurp(d + "/setup")).archive);
    ASSERT_EQ(Arkive(d, "extract -d x payload.qlt qov_s32.exe").exitCode, 0);
    EXPECT_EQ(Slurp(d + "/x/qov_s32.exe"), "#!/bin/sh\necho dotted\n");

    Write(d + "/more/README.TXT", "shouting");
    const CliRun r = Arkive(d, "sfx --stub stub -o twice dist more");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot pack more/README.TXT (its name README.TXT is that of dist/readme.txt too"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(d + "/twice"));
}

// With a program as STUB, four operands are the parts whatever ARCHIVE holds: a damaged or cut
// one is refused, naming it, and the setup that OUT holds stays.
TEST_F(SfxCommand, TheFourOperandFormRefusesADamagedArchive) {
    std::vector<uint8_t> elf = test::ElfImage(0x200, 0x100);
    elf.insert(elf.end(), kStubMark, kStubMark + sizeof kStubMark - 1);
    test::WriteFileBytes(d + "/presetup", elf);
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
    ASSERT_EQ(Arkive(d, "pack -m NON parts.qlt dist/readme.txt dist/install.sh").exitCode, 0);
    ASSERT_EQ(Arkive(d, "sfx presetup texts.txt parts.qlt setup").exitCode, 0);
    const std::string good = Slurp(d + "/setup");
    const std::string archive = Slurp(d + "/parts.qlt");
    std::string magic = archive, data = archive;
    magic[0] = 'X';
    data[data.size() - 2] ^= 1;  // a byte of the last entry's stored data
    const struct {
        std::string bytes, message;
    } cases[] = {
        {magic, "bad.qlt: Can't recognize compressed file header"},
        {archive.substr(0, 21), "bad.qlt: the archive ends early: its entries hold 0 of the"},
        {archive.substr(0, 21 + 25 + 4), "bad.qlt: the archive ends inside an entry header"},
        {data, "bad.qlt: entry dist\\install.sh: stored data do not match their size or checksum"},
    };
    for (const auto& c : cases) {
        Write(d + "/bad.qlt", c.bytes);
        const CliRun r = Arkive(d, "sfx presetup texts.txt bad.qlt setup");
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(Slurp(d + "/setup") == good) << c.message;
    }
}

// A full disk names the setup being written and the cause.
TEST_F(SfxCommand, AFullDiskNamesTheOutputAndTheCause) {
    std::string noise(200000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
    Write(d + "/big/data.bin", noise);
    fs::create_directories(d + "/small");
    test::SmallDisk disk(d + "/small", "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (" << disk.Error() << ")";
    const CliRun r = Arkive(d, "sfx --stub stub -m NON -o small/setup big");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Stream write error: small/setup (No space left on device)"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(d + "/small"));
}

// Only a stub of ours makes a setup: the built stubs carry the mark, other files are refused.
TEST_F(SfxCommand, RefusesAStubThatIsNotOurs) {
    const std::string built = Slurp(PRESETUP_BINARY_DIR "/app/presetup");
    EXPECT_NE(built.find(kStubMark), std::string::npos) << "the built stub lost its mark";
    Write(d + "/texts.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
    Write(d + "/text-stub", "just some text\n");
    Write(d + "/empty-stub", "");
    ASSERT_EQ(Arkive(d, "pack -m NON parts.qlt dist/readme.txt").exitCode, 0);
    for (const std::string stub : {"text-stub", "empty-stub", "/bin/true"}) {
        for (const std::string& args :
             {"sfx --stub " + stub + " -o made dist", "sfx " + stub + " texts.txt parts.qlt made"}) {
            const CliRun r = Arkive(d, args);
            EXPECT_EQ(r.exitCode, 1) << args;
            EXPECT_NE(r.err.find(stub + " is no PreSetup stub"), std::string::npos) << args << ": " << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(d + "/made"));
}

}  // namespace
}  // namespace presetup

#endif  // _WIN32
