// The real bootstrapper started with switches, as deployment tools start it: silent runs,
// exit codes, the log, the inspections, arguments for the setup program and the wait for
// the whole process tree.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: the Windows program is run under Wine by its own tests

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "app/exit_codes.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/app/program_runner.h"
#include "tests/support/arkive_cli.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string kDamagedText = "This setup file is damaged or incomplete. Please download it again.";

class UnattendedProgram : public test::ProgramFixture {
protected:
    // Runs program with args and the headless backend's record and script; returns the exit
    // code and keeps the record, standard output and standard error.
    int Run(const std::string& program, const Args& args, const std::string& script = "") {
        const std::string record = drives.Root() + "/ui.log";
        // A run that ends before the window layer starts may write no record. Without this removal
        // the previous run's record would be read as this one's.
        fs::remove(record);
        const std::map<std::string, std::string> env = {
            {"PRESETUP_UI", "headless"}, {"PRESETUP_HEADLESS_SCRIPT", script}, {"PRESETUP_HEADLESS_LOG", record}};
        // Standard input is at its end from the start, so a program that reads it cannot hang on a
        // terminal.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open((drives.Root() + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((drives.Root() + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = test::StartProgram(program, drives, env, in, out, args, err);
        // The started process has its own copies. Left open here, these three descriptors would
        // pile up with each Run.
        close(in), close(out), close(err);
        // A start that fails gives -1, which shows up as a mismatch where 0 or 42 is expected.
        const int code = pid < 0 ? -1 : test::FinishProgram(pid);
        // The three files are read only after the process has ended, when its writing is complete.
        ui = Text(record);
        printed = Text(drives.Root() + "/out.txt");
        errors = Text(drives.Root() + "/err.txt");
        return code;
    }

    static std::string Text(const std::string& hostPath) {
        if (!fs::exists(hostPath)) return "";
        const auto bytes = test::ReadFileBytes(hostPath);
        return {bytes.begin(), bytes.end()};
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    std::string Log() const { return Text(logPath); }

    // The initializer uses drives, and members are initialized in order of declaration, so drives
    // has to stay above this line.
    std::string logPath = drives.Root() + "/run.log";
    std::string ui, printed, errors;
};

// Records its arguments, one per line, in C:\args.txt.
const std::string kArgsSetup =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/../args.txt\"\n";

TEST_F(UnattendedProgram, ASilentRunGoesToItsEndWithoutAWindow) {
    const std::string program =
        Build({{"zdata1.dsk", test::Distinct(5000), 1}, {"qov_s32.exe", test::Bytes(kArgsSetup)}});
    EXPECT_EQ(Run(program, {"--silent", "--log", logPath}), 0);
    // The script runs in C:\temp and writes to the folder above, so the clean-up of C:\temp leaves
    // its file alone. The shell creates the file even when there are no arguments to print.
    EXPECT_TRUE(fs::exists(drives.Root() + "/c/args.txt"));  // the setup program ran
    EXPECT_FALSE(Has(ui, "show")) << ui;
    EXPECT_TRUE(Has(ui, "rect 23 45 303 60")) << ui;  // the run of OK, to its complete bar
    EXPECT_FALSE(TempHas("zdata1.dsk"));
    EXPECT_FALSE(TempHas("qov.dat"));
    EXPECT_TRUE(Has(Log(), "start: C:\\temp\\qov_s32.exe, code 32")) << Log();
    // The line break belongs to the match: without it a code that merely begins with the same
    // digit would pass too.
    EXPECT_TRUE(Has(Log(), "exit code 0\n")) << Log();
}

TEST_F(UnattendedProgram, ASilentFailureGoesToStandardErrorAndTheLogWithItsCause) {
    const std::string program = Build(
        {{"qov_s32.exe", test::Bytes(kArgsSetup)}, {"zdata1.dsk", test::Distinct(3000), 1, 0x25547476, 0x20, true}});
    // A bad checksum: the data is damaged, and the message says so.
    EXPECT_EQ(Run(program, {"--silent", "--log", logPath}), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(Has(errors, kDamagedText)) << errors;
    EXPECT_FALSE(Has(ui, "show")) << ui;
    const std::string log = Log();
    EXPECT_TRUE(Has(log, "expansion failed: EBadChecksum: ")) << log;
    EXPECT_TRUE(Has(log, "; retrying\n")) << log;
    EXPECT_TRUE(Has(log, "; giving up\n")) << log;
    EXPECT_TRUE(Has(log, "expansion: the archive's data is damaged\n")) << log;
    EXPECT_TRUE(Has(log, "message: " + kDamagedText)) << log;
    EXPECT_TRUE(Has(log, "exit code 6\n")) << log;
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/args.txt"));
    // Standard error a pipe whose reader is gone (a log collector that ended): the message is
    // lost, not the run, which still cleans up and exits with its own code.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    const pid_t pid = test::StartProgram(program, drives, {}, in, out, {"--silent"}, pipeEnds[1]);
    close(in), close(out), close(pipeEnds[1]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test::FinishProgram(pid), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_FALSE(TempHas("qov.dat"));
}

TEST_F(UnattendedProgram, TheLogIsAppendedToAndAnUnusableOneFailsNothing) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kArgsSetup)}});
    // The two runs also cover both spellings of the switch, with an equals sign and with the path
    // as the next argument.
    ASSERT_EQ(Run(program, {"--log=" + logPath}, "click 1"), 0);
    ASSERT_EQ(Run(program, {"--log", logPath}, "click 2"), ExitCodeOf(TRunOutcome::Cancelled));
    const std::string log = Log();
    const size_t first = log.find("exit code 0\n");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from the first run's end proves the order: the lines of the second run follow
    // those of the first, which would be gone had the log been started afresh.
    EXPECT_NE(log.find("cancel\n", first), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 2\n", first), std::string::npos) << log;
    // Each line starts with its date and time.
    EXPECT_EQ(log.substr(0, 4).find_first_not_of("0123456789"), std::string::npos) << log;

    EXPECT_EQ(Run(program, {"--log", drives.Root() + "/no/such/folder/run.log"}, "click 1"), 0);
}

TEST_F(UnattendedProgram, TheSetupProgramsExitCodeIsTheRuns) {
    const struct {
        const char* script;
        int code;
    } cases[] = {
        {"exit 0", 0},
        {"exit 1", 1},
        {"exit 42", 42},
        {"kill -TERM $$", 128 + 15},  // ended by a signal, as a shell reports it
    };
    for (const auto& c : cases) {
        const std::string program = Build({{"qov_s32.exe", test::Bytes(std::string("#!/bin/sh\n") + c.script + "\n")}});
        EXPECT_EQ(Run(program, {"--silent"}), c.code) << c.script;
        EXPECT_EQ(Run(program, {"--silent", "--pass-exit-code"}), c.code) << c.script;  // accepted as before
    }
}

TEST_F(UnattendedProgram, TheSetupProgramStartsInItsFolderAndIsToldWhereTheSetupFileIs) {
    // It opens a file of the payload by a relative name, and runs a native helper program
    // of the payload, which the archive gives no mode.
    const std::string program = Build(
        {{"data.txt", test::Bytes("payload data\n")},
         {"helper", test::ReadFileBytes("/bin/true")},
         {"qov_s32.exe", test::Bytes("#!/bin/sh\n{ pwd; echo \"$PRESETUP_SOURCE\"; cat data.txt; ./helper && echo ran; "
                                     "[ -x data.txt ] || echo plain; } > \"$(dirname \"$0\")/../seen.txt\"\n")}});
    const fs::path elsewhere = drives.Root() + "/caller";
    fs::create_directories(elsewhere);
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere);
    const int code = Run(program, {"--silent"});
    fs::current_path(before);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Text(drives.Root() + "/c/seen.txt"),
              fs::canonical(drives.Root() + "/c/temp").string() + "\n" + program + "\npayload data\nran\nplain\n");
}

TEST_F(UnattendedProgram, HelpPrintsTheSwitchesAndRunsNothing) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kArgsSetup)}});
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(Run(program, {help}, "click 1"), 0);
        EXPECT_EQ(printed.rfind("Usage: setup ", 0), 0u) << printed;
        EXPECT_TRUE(Has(printed, "--silent ")) << printed;
        EXPECT_TRUE(ui.empty()) << ui;
        EXPECT_FALSE(fs::exists(drives.Root() + "/c/temp"));
    }
    // Standard output that takes nothing (a full disk) and no window to show it in: the help
    // reached nobody, which the exit code says, and no message box in the terminal waits on an
    // input that stays open for a key nobody was asked for.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const int full = open("/dev/full", O_WRONLY);
    const int err = open((drives.Root() + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid =
        test::StartProgram(program, drives, {{"PRESETUP_UI", ""}, {"DISPLAY", ""}}, input[0], full, {"--help"}, err);
    close(input[0]), close(full), close(err);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test::FinishProgram(pid, 10000), 1);
    close(input[1]);
    EXPECT_TRUE(Has(Text(drives.Root() + "/err.txt"), "standard output")) << Text(drives.Root() + "/err.txt");
}

TEST_F(UnattendedProgram, ArgumentsAfterTheDoubleDashReachTheSetupProgramIntact) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kArgsSetup)}});
    // The values cover a space, quotes, an empty argument and a backslash. The last one is a
    // switch of the bootstrapper itself, which after the double dash must be passed on and not
    // taken.
    const Args passed = {"/quiet", "two words", "say \"hi\"", "", "back\\slash", "--silent"};
    Args args = {"--silent", "--"};
    args.insert(args.end(), passed.begin(), passed.end());
    ASSERT_EQ(Run(program, args), 0);
    std::string expected;
    // One line for each argument makes any change visible: "two words" split in two would give an
    // extra line, and a dropped empty argument would lose its blank one.
    for (const std::string& a : passed) expected += a + "\n";
    EXPECT_EQ(Text(drives.Root() + "/c/args.txt"), expected);
}

TEST_F(UnattendedProgram, WaitAllWaitsForTheChildThatOutlivesTheSetupProgram) {
    // The setup program leaves a child behind that looks, two seconds later, whether its
    // files are still there, and records it outside C:\temp.
    const std::string program =
        Build({{"qov_s32.exe",
                test::Bytes("#!/bin/sh\nd=$(dirname \"$0\")\n"
                            "(sleep 2; s=gone; [ -f \"$d/qov_s32.exe\" ] && s=present; echo $s > \"$d/../child.txt\") "
                            "</dev/null >/dev/null 2>&1 &\n")}});
    const std::string marker = drives.Root() + "/c/child.txt";
    for (const bool waitAll : {true, false}) {
        // The first pass leaves "present" behind, which would make the second pass fail its check
        // that no marker exists yet.
        fs::remove(marker);
        Args args = {"--silent"};
        if (waitAll) args.push_back("--wait-all");
        ASSERT_EQ(Run(program, args), 0);
        if (waitAll) {
            EXPECT_EQ(Text(marker), "present\n");  // written before the bootstrapper ended
        } else {
            EXPECT_FALSE(fs::exists(marker));  // the clean-up did not wait for it
            // The child sleeps two seconds and this loop allows up to 100 times 50 ms, five
            // seconds in all. It also keeps the mapped drives in place until the child has
            // written.
            for (int i = 0; i < 100 && !fs::exists(marker); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(Text(marker), "gone\n");
        }
    }
}

TEST_F(UnattendedProgram, ListAndCheckInspectThePayloadWithoutMakingTheTempFolder) {
    const std::string sound =
        Build({{"qov_s32.exe", test::Bytes(kArgsSetup)}, {"zdata1.dsk", test::Distinct(3000), 1, 0x25547476}});
    EXPECT_EQ(Run(sound, {"--list"}), 0);
    EXPECT_TRUE(Has(printed, "text 8: Pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o\n")) << printed;
    EXPECT_TRUE(Has(printed, "RLE       3000 1998-10-20 14:35:44 zdata1.dsk\n")) << printed;
    EXPECT_TRUE(Has(printed, "2 entries\n")) << printed;
    EXPECT_EQ(Run(sound, {"--check"}), 0);
    EXPECT_TRUE(Has(printed, "ok     zdata1.dsk\n")) << printed;
    EXPECT_TRUE(Has(printed, "2 entries OK\n")) << printed;

    const std::string damaged = Build(
        {{"zdata1.dsk", test::Distinct(3000), 1, 0x25547476, 0x20, true}, {"qov_s32.exe", test::Bytes(kArgsSetup)}});
    EXPECT_EQ(Run(damaged, {"--list"}), 0);  // the listing reads headers only
    EXPECT_EQ(Run(damaged, {"--check", "--log", logPath}), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(Has(printed, "failed zdata1.dsk: EBadChecksum: ")) << printed;
    EXPECT_TRUE(Has(printed, "ok     qov_s32.exe\n")) << printed;  // the walk goes on after a bad entry
    EXPECT_TRUE(Has(printed, "1 of 2 entries failed\n")) << printed;
    EXPECT_TRUE(Has(Log(), "failed zdata1.dsk: EBadChecksum: ")) << Log();
    // A stored entry is checked too: its bytes must match its header's checksum.
    const std::string changed = Build(
        {{"zdata1.dsk", test::Distinct(3000), 0, 0x25547476, 0x20, true}, {"qov_s32.exe", test::Bytes(kArgsSetup)}});
    EXPECT_EQ(Run(changed, {"--check"}), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(Has(printed, "failed zdata1.dsk: EBadStoredData: ")) << printed;

    // A header that counts more than its entries hold: the archive was cut short.
    auto bytes = test::ReadFileBytes(sound);
    const std::string text(bytes.begin(), bytes.end());
    const size_t header = text.rfind("QELT\x1A");
    ASSERT_NE(header, std::string::npos);
    bytes[header + 9] = static_cast<uint8_t>(bytes[header + 9] + 1);  // total + 256
    test::WriteFileBytes(sound, bytes);
    EXPECT_EQ(Run(sound, {"--list"}), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(Has(printed, "the archive ends early")) << printed;

    EXPECT_NE(Run(test::kBuiltStub, {"--list"}), 0);  // no payload at all

    // A report that cannot be written (standard output on a full device, no log) fails.
    const std::string whole = Build({{"qov_s32.exe", test::Bytes(kArgsSetup)}});
    for (const char* inspect : {"--list", "--check"}) {
        const int in = open("/dev/null", O_RDONLY), full = open("/dev/full", O_WRONLY),
                  err = open("/dev/null", O_WRONLY);
        const pid_t pid = test::StartProgram(whole, drives, {{"PRESETUP_UI", "headless"}}, in, full, {inspect}, err);
        close(in), close(full), close(err);
        EXPECT_EQ(pid < 0 ? -1 : test::FinishProgram(pid), 1) << inspect;
    }
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/temp"));
    EXPECT_TRUE(ui.empty()) << ui;  // no window layer either
}

// The files below a folder, each with its contents and whether it is executable.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder)) {
        if (!f.is_regular_file()) continue;
        const auto bytes = test::ReadFileBytes(f.path().string());
        const bool exec = (f.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        files[fs::relative(f.path(), folder).string()] = std::string(bytes.begin(), bytes.end()) + (exec ? " (x)" : "");
    }
    return files;
}

TEST_F(UnattendedProgram, ExtractUnpacksThePayloadAsArkiveDoesAndStartsNothing) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kArgsSetup)},
                                       {"readme.txt", test::Bytes("read me")},
                                       {"zdata1.dsk", test::Distinct(3000), 1}});
    const std::string folder = drives.Root() + "/unpacked/new";  // made, with the folder above it
    EXPECT_EQ(Run(program, {"--extract", folder, "--log", logPath}), 0);
    EXPECT_TRUE(Has(printed, "extracted into " + folder)) << printed;
    EXPECT_TRUE(Has(Log(), "extracted into " + folder)) << Log();
    EXPECT_TRUE(Has(Log(), "exit code 0\n")) << Log();
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/args.txt"));  // nothing was started
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/temp"));
    EXPECT_TRUE(ui.empty()) << ui;
    // The same files as arkive extract makes of the setup file, modes included.
    const test::CliRun r = test::Arkive(drives.Root(), "extract -d by-arkive " + program);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tree(folder), Tree(drives.Root() + "/by-arkive"));
    EXPECT_EQ(Tree(folder).at("qov_s32.exe"), kArgsSetup + " (x)");
    // Any host folder, also one no DOS path names.
    const std::string far = drives.Root() + "/\u65e5\u672c/back\\slash";
    EXPECT_EQ(Run(program, {"--extract", far}), 0) << printed;
    EXPECT_EQ(Tree(far), Tree(folder));

    const std::string damaged = Build(
        {{"qov_s32.exe", test::Bytes(kArgsSetup)}, {"zdata1.dsk", test::Distinct(3000), 1, 0x25547476, 0x20, true}});
    EXPECT_EQ(Run(damaged, {"--extract=" + drives.Root() + "/second"}), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(Has(printed, "failed zdata1.dsk: EBadChecksum")) << printed;
    EXPECT_EQ(Run(test::kBuiltStub, {"--extract", folder}), ExitCodeOf(TRunOutcome::Damaged));  // no payload
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/temp"));
}

// Every path below a folder (folders end with '/').
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(f.path(), folder).string() + (f.is_directory() ? "/" : ""));
    return names;
}

// A payload as people ship them: a tree of two levels and 2,000 files, and a setup program
// that counts what it finds in its folder and leaves a file of its own there.
class ShippedTree : public UnattendedProgram {
protected:
    std::vector<test::FixtureEntry> Tree(const std::string& setupScript) const {
        std::vector<test::FixtureEntry> entries = {{"qov_s32.exe", test::Bytes(setupScript)}};
        for (int folder = 0; folder < 20; ++folder)
            for (int file = 0; file < 100; ++file)
                entries.push_back({"lib\\part" + std::to_string(folder) + "\\f" + std::to_string(file) + ".txt",
                                   test::Bytes(std::to_string(folder * 100 + file))});
        return entries;
    }
    // What stood in C:\temp before the run: files of its own (one at the name of the damaged
    // entry below), and a folder of the tree's name holding a file, which must outlive the
    // clean-up of the folders below it.
    void PlantBefore() {
        fs::remove_all(drives.Root() + "/c/temp");
        fs::create_directories(drives.Temp("lib"));
        test::WriteFileBytes(drives.Temp("mine.txt"), test::Bytes("mine"));
        test::WriteFileBytes(drives.Temp("zz.dat"), test::Bytes("the damaged entry's name"));
        test::WriteFileBytes(drives.Temp("lib/notes.txt"), test::Bytes("notes"));
        before = Listing(drives.Root() + "/c/temp");
    }
    std::set<std::string> After() const { return Listing(drives.Root() + "/c/temp"); }

    const std::string counter =
        "#!/bin/sh\nfind lib -type f | wc -l | tr -d ' ' > ../count.txt\necho done > installed.log\n";
    std::set<std::string> before;
};

TEST_F(ShippedTree, TheTreeIsExpandedAndEverythingTheRunWroteGoesAgain) {
    const std::string program = Build(Tree(counter));
    PlantBefore();
    EXPECT_EQ(Run(program, {"--silent"}), 0);
    EXPECT_EQ(Text(drives.Root() + "/c/count.txt"), "2001\n");  // the tree and notes.txt
    std::set<std::string> expected = before;
    expected.insert("installed.log");  // the setup program's own
    EXPECT_EQ(After(), expected);

    // Kept: the tree stays as it was expanded.
    PlantBefore();
    EXPECT_EQ(Run(program, {"--silent", "--keep"}), 0);
    EXPECT_EQ(After().size(), before.size() + 2000 + 20 + 2);  // files, folders, qov_s32.exe, installed.log
    EXPECT_EQ(Text(drives.Temp("lib/part7/f42.txt")), "742");
}

TEST_F(ShippedTree, EveryOtherWayOutLeavesWhatStoodBefore) {
    // A damaged entry late in the archive: both attempts fail after most of the tree is out.
    std::vector<test::FixtureEntry> damaged = Tree(counter);
    damaged.push_back({"zz.dat", test::Distinct(3000), 1, 0x25547476, 0x20, true});
    std::vector<test::FixtureEntry> noSetup = Tree(counter);
    noSetup.erase(noSetup.begin());  // nothing to start: the start fails
    const struct {
        const char* what;
        std::vector<test::FixtureEntry> entries;
        int code;
    } cases[] = {
        {"a failed expansion", damaged, ExitCodeOf(TRunOutcome::Damaged)},
        {"a failed start", noSetup, ExitCodeOf(TRunOutcome::StartFailed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = Build(c.entries);
        PlantBefore();
        EXPECT_EQ(Run(program, {"--silent"}), c.code);
        EXPECT_EQ(After(), before);
    }
}

TEST_F(ShippedTree, AStopSignalDuringTheExpansionLeavesWhatStoodBefore) {
    // A large entry last, so that the signal comes while the tree is being written.
    std::vector<test::FixtureEntry> entries = Tree(counter);
    entries.push_back({"big.dat", std::vector<uint8_t>(64 << 20, 0x5A)});
    const std::string program = Build(entries);
    // SIGINT is the terminal's cancel (Ctrl+C) during the run.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        PlantBefore();
        const std::map<std::string, std::string> env = {{"PRESETUP_UI", "headless"}};
        const int null = open("/dev/null", O_RDWR);
        const pid_t pid = test::StartProgram(program, drives, env, null, null, {"--silent"}, null);
        close(null);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 2000 && !fs::exists(drives.Temp("lib/part0")); ++i) usleep(1000);
        kill(pid, signal);
        EXPECT_EQ(test::FinishProgram(pid), 128 + signal);
        EXPECT_FALSE(fs::exists(drives.Root() + "/c/count.txt"));  // nothing was started
        EXPECT_EQ(After(), before);
    }
}

TEST_F(UnattendedProgram, AnUnknownArgumentEndsTheProgramBeforeItTouchesAnything) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kArgsSetup)}});
    // The script would press the button of a normal run. Were the misspelt switch ignored, the run
    // would go on and show itself by another exit code and a C:\temp folder.
    EXPECT_EQ(Run(program, {"--silnet"}, "click 1"), ExitCodeOf(TRunOutcome::BadCommandLine));
    EXPECT_TRUE(Has(errors, "unknown argument \"--silnet\"")) << errors;
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/temp"));
}

}  // namespace
}  // namespace presetup

#endif
