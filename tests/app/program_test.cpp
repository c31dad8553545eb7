// The real bootstrapper program, built with a payload and run headless with its drives mapped
// into a temporary folder: what it leaves on disk, what it shows and what it starts.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: the Windows program is run under Wine by its own tests

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <filesystem>
#include <map>

#include "app/exit_codes.h"
#include "platform/file_services.h"
#include "platform/process.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/app/program_runner.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

// Binding a reference does not read the string, so this holds even if kBuiltStub, defined in
// another translation unit, is constructed later.
const std::string& kStub = test::kBuiltStub;

// Writes its show state and whether the bootstrapper still holds its files (it waits) next to
// itself, after a moment in which a bootstrapper that did not wait would have cleaned up.
const std::string kWaitingSetup =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "sleep 0.3\n"
    "s=absent; [ -f \"$d/qov.dat\" ] && s=present\n"
    "echo \"$PRESETUP_SHOW_STATE $s $(basename \"$0\")\" > \"$d/launched.txt\"\n";

class Program : public test::ProgramFixture {
protected:
    // Runs program headless with the script; returns its exit code and keeps its record.
    int Run(const std::string& program, const std::string& script, std::map<std::string, std::string> env = {}) {
        return Finish(Start(program, script, std::move(env)));
    }
    // The same in two steps, for a test that acts while it runs; its record goes to logName.
    pid_t Start(const std::string& program, const std::string& script, std::map<std::string, std::string> env = {},
                const std::string& logName = "ui.log") {
        logPath = drives.Root() + "/" + logName;
        // Several runs in one test may share a log name. Without this removal, a program that
        // failed to start would leave the previous run's record to be read as its own.
        fs::remove(logPath);
        env["PRESETUP_UI"] = "headless";
        env["PRESETUP_HEADLESS_SCRIPT"] = script;
        env["PRESETUP_HEADLESS_LOG"] = logPath;
        const int in = open("/dev/null", O_RDONLY);
        const pid_t pid = test::StartProgram(program, drives, env, in, 1);
        // The child has its own duplicate as standard input by now, and reads end of file from it
        // at once.
        close(in);
        return pid;
    }
    int Finish(pid_t pid) {
        // A failed start must not reach FinishProgram: waitpid takes -1 to mean any child, so it
        // could reap another program that the test still has running. The record is read in either
        // case, and is empty when there is no file.
        const int code = pid < 0 ? -1 : test::FinishProgram(pid);
        ReadLog();
        return code;
    }
    void ReadLog() {
        log.clear();
        if (!fs::exists(logPath)) return;
        std::string line;
        for (uint8_t b : test::ReadFileBytes(logPath)) {
            // A line counts only once its newline is there. AwaitLine reads the file while the
            // program is still writing, and a half-written last line is left for the next reading.
            if (b == '\n')
                log.push_back(line), line.clear();
            else
                line += static_cast<char>(b);
        }
    }
    // Waits (up to 10 s) until the running program has recorded a line starting with prefix.
    bool AwaitLine(const std::string& prefix) {
        // Each round reads the whole record again, so after a success log holds everything written
        // up to that moment, not just the line waited for.
        for (int i = 0; i < 1000; ++i, usleep(10000)) {
            ReadLog();
            if (!Lines(prefix).empty()) return true;
        }
        return false;
    }
    bool AwaitFile(const std::string& name) {
        for (int i = 0; i < 1000 && !TempHas(name); ++i) usleep(10000);
        return TempHas(name);
    }

    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::string TempText(const std::string& name) const {
        const auto bytes = test::ReadFileBytes(drives.Temp(name));
        return {bytes.begin(), bytes.end()};
    }

    std::string logPath;
    std::vector<std::string> log;
};

TEST_F(Program, TheStubFitsWhereTheTrailerCanLocateIt) {
    EXPECT_LE(fs::file_size(kStub), static_cast<uintmax_t>(kMaxProgramImage));
}

TEST_F(Program, WithoutPayloadItEndsAtOnceAndLeavesTheTempFolder) {
    EXPECT_EQ(Run(kStub, "click 1"), 0);
    EXPECT_TRUE(fs::is_directory(drives.Root() + "/c/temp"));
    // The folder's existence is checked first, since is_empty throws for a path that is not there.
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
    EXPECT_TRUE(Lines("show").empty());
    EXPECT_EQ(Lines("title"), std::vector<std::string>{"title PreSetup"});
}

TEST_F(Program, ACutDownloadSaysSoAndEndsWithTheDamagedCode) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    auto bytes = test::ReadFileBytes(program);
    // The file loses its last 30 bytes but keeps the whole stub at its front, so it still starts
    // and has to find the damage itself.
    bytes.resize(bytes.size() - 30);
    test::WriteFileBytes(program, bytes);
    // The start needs the execute permission, so it is set again after the rewrite instead of
    // relying on the mode that the rewrite leaves.
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_EQ(Lines("msgbox"), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=This setup file is "
                                                        "damaged or incomplete. Please download it again."});
    EXPECT_TRUE(Lines("show").empty());
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
}

TEST_F(Program, FullRunExtractsLaunchesWaitsAndCleansUp) {
    const std::string program = Build({
        {"zdata1.dsk", test::Distinct(20000), 1},
        {"readme.txt", test::Bytes("stays"), 0, 0x25540000, 0x21},
        {"qov12.bmp", test::Bytes("12")},
        {"qov13.bmp", test::Bytes("13")},
        {"qov_s32.exe", test::Bytes(kWaitingSetup)},
    });
    EXPECT_EQ(Run(program, "click 1"), 0);
    // What the setup program wrote stays; everything the run expanded goes, read-only or not.
    EXPECT_EQ(TempText("launched.txt"), "5 present qov_s32.exe\n");
    for (const char* gone : {"zdata1.dsk", "readme.txt", "qov12.bmp", "qov13.bmp", "qov_s32.exe", "qov.dat"})
        EXPECT_FALSE(TempHas(gone)) << gone;
    EXPECT_TRUE(Lines("msgbox").empty());
    EXPECT_EQ(Lines("caption"), std::vector<std::string>{"caption " + test::kShippedTexts[7]});
    EXPECT_EQ(Lines("rect 23 45 304 60").size(), 1u);
    EXPECT_EQ(Lines("rect 23 45 303 60").size(), 1u);
}

TEST_F(Program, FindsItsPayloadUnderNamesThatNoDosPathCanSpell) {
    const std::string built = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    // The names cover characters of several UTF-8 bytes, one beyond the 16-bit range, and a
    // backslash, which is an ordinary character in a POSIX file name but a separator in a DOS
    // path.
    for (const std::string folder : {"日本語", "emoji😀", "back\\slash"}) {
        const std::string dir = drives.Root() + "/" + folder;
        fs::create_directories(dir);
        fs::copy_file(built, dir + "/setup");
        EXPECT_EQ(Run(dir + "/setup", "click 1"), 0) << folder;
        // The caption comes from the texts packed with the payload, so seeing it proves that the
        // program found and read its own file under this name.
        EXPECT_EQ(Lines("caption"), std::vector<std::string>{"caption " + test::kShippedTexts[7]}) << folder;
        EXPECT_TRUE(TempHas("launched.txt")) << folder;
        // Otherwise the file from this round would satisfy the check of the next one, even if
        // nothing was launched there.
        fs::remove(drives.Temp("launched.txt"));
    }
}

TEST_F(Program, ABrokenArchiveSaysTheFileIsDamagedAndNothingIsStarted) {
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes(kWaitingSetup)},
        {"zdata1.dsk", test::Distinct(3000), 1, 0x25547476, 0x20, true},
    });
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_EQ(Lines("msgbox"), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=This setup file is "
                                                        "damaged or incomplete. Please download it again."});
    EXPECT_FALSE(TempHas("launched.txt"));
    EXPECT_FALSE(TempHas("qov_s32.exe"));
    EXPECT_FALSE(TempHas("qov.dat"));
}

TEST_F(Program, ASetupProgramThatCannotStartIsReportedWithText7AndItsCode) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes("not a program")}});
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::StartFailed));
    // The texts are counted from 1 in the test names and from 0 in the array, so text 7 is index
    // 6. The start's error code follows it directly, as the decimal 11.
    EXPECT_EQ(Lines("msgbox"),
              std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + test::kShippedTexts[6] + "11"});
    EXPECT_FALSE(TempHas("qov_s32.exe"));
}

TEST_F(Program, WithoutWin32AndWithout16BitSetupItWarnsAndStartsThe32BitOne) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    // The variable makes this run take the path without Win32. The box is only a warning: the exit
    // code stays 0 and the 32-bit program is still launched and waited for.
    EXPECT_EQ(Run(program, "click 1", {{"PRESETUP_GETVERSIONEX", "0"}}), 0);
    EXPECT_EQ(Lines("msgbox"),
              std::vector<std::string>{"msgbox flags=0x0000 caption=Setup text=" + test::kShippedTexts[2]});
    EXPECT_EQ(TempText("launched.txt"), "5 present qov_s32.exe\n");
}

TEST_F(Program, CancelDeletesTheBatchFileAndTheTemporaryArchiveOnly) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    // The program has not run yet, so the folder must be made before files can be planted in it.
    fs::create_directories(drives.Root() + "/c/temp");
    for (const char* name : {"qovsetup.bat", "qov.dat", "setup.inf"}) test::WriteFileBytes(drives.Temp(name), {'x'});
    EXPECT_EQ(Run(program, "key c"), ExitCodeOf(TRunOutcome::Cancelled));
    EXPECT_FALSE(TempHas("qovsetup.bat"));
    EXPECT_FALSE(TempHas("qov.dat"));
    // setup.inf is on the list that DeleteTempFiles works through, so its survival shows that
    // cancelling does not run that full clean-up.
    EXPECT_TRUE(TempHas("setup.inf"));
    EXPECT_TRUE(Lines("rect").empty());
}

TEST_F(Program, ClosingTheWindowDuringTheRunLeavesTheSetupProgramsFilesUntilItEnds) {
    const std::string program = Build({
        {"zdata1.dsk", test::Distinct(20000), 1},
        {"qov_s32.exe", test::Bytes(kWaitingSetup)},
    });
    // Closed once the frame is drawn (a small stub draws no fills, but every run draws the
    // frame), and again once the setup program is chosen.
    EXPECT_EQ(Run(program, "key enter; close @ rect 23 45 304 60; close @ cursor crDefault"), 0);
    EXPECT_EQ(Lines("do close").size(), 2u);
    EXPECT_EQ(Lines("rect 23 45 303 60").size(), 1u);                // copy and expansion ran to their end
    EXPECT_EQ(TempText("launched.txt"), "5 present qov_s32.exe\n");  // waited for
    EXPECT_FALSE(TempHas("zdata1.dsk"));                             // and the clean-up followed
    EXPECT_FALSE(TempHas("qov.dat"));
}

TEST_F(Program, ASecondInstanceEndsAtOnceAndTouchesNothing) {
    // The first one waits for a setup program that runs until told to end.
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes("#!/bin/sh\nd=$(dirname \"$0\")\ntouch \"$d/started\"\n"
                                    "while [ ! -f \"$d/../finish\" ]; do sleep 0.05; done\n")},
        {"zdata1.dsk", test::Distinct(3000)},
    });
    // The first run gets its own log name, because starting the second removes ui.log and would
    // otherwise take away the record of a program still running.
    const pid_t first = Start(program, "click 1", {}, "first.log");
    // Once its setup program has left this mark, the first instance is certainly in its wait, so
    // the second cannot start too early.
    ASSERT_TRUE(AwaitFile("started"));
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::AnotherInstance));
    EXPECT_EQ(Lines("msgbox"),
              std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=Setup is already running."});
    EXPECT_TRUE(Lines("show").empty());
    for (const char* kept : {"qov.dat", "qov_s32.exe", "zdata1.dsk"}) EXPECT_TRUE(TempHas(kept)) << kept;
    test::WriteFileBytes(drives.Root() + "/c/finish", {});
    // Finish would be wrong here: logPath and log belong to the second run by now, so only the
    // exit code of the first is collected.
    EXPECT_EQ(test::FinishProgram(first), 0);
    EXPECT_FALSE(TempHas("zdata1.dsk"));
}

TEST_F(Program, AStopSignalDuringTheRunStartsNothingAndCleansUp) {
    const std::string program = Build({
        {"zdata1.dsk", test::Distinct(20000), 1},
        {"qov_s32.exe", test::Bytes(kWaitingSetup)},
    });
    // The run pumps through the copy, the expansion and the two seconds before the start.
    const pid_t pid = Start(program, "click 1");
    ASSERT_TRUE(AwaitLine("label Um momento"));
    kill(pid, SIGTERM);
    // FinishProgram gives -1 for a process ended by a signal, so 128 + SIGTERM, which is 143,
    // proves that the bootstrapper caught the signal and exited by itself.
    EXPECT_EQ(Finish(pid), 128 + SIGTERM);
    EXPECT_FALSE(TempHas("launched.txt"));
    for (const char* gone : {"qov.dat", "zdata1.dsk", "qov_s32.exe"}) EXPECT_FALSE(TempHas(gone)) << gone;
    EXPECT_TRUE(Lines("msgbox").empty());
}

TEST_F(Program, AStopSignalWhileTheSetupProgramRunsLeavesItRunning) {
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes("#!/bin/sh\nd=$(dirname \"$0\")/..\nkill -HUP $PPID\nsleep 0.5\n"
                                    "echo alive > \"$d/alive.txt\"\n")},
    });
    // The setup program sends the signal to its own parent, which puts it inside the wait without
    // any timing in the test. This relies on the bootstrapper starting it directly, with no
    // process in between.
    EXPECT_EQ(Run(program, "click 1"), 128 + SIGHUP);
    EXPECT_FALSE(TempHas("qov.dat"));
    // The script writes this file 0.5 s after the signal, so it must be missing now and must
    // appear within the 3 s of polling below.
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/alive.txt")) << "the wait ended before the setup program did";
    for (int i = 0; i < 300 && !fs::exists(drives.Root() + "/c/alive.txt"); ++i) usleep(10000);
    EXPECT_TRUE(fs::exists(drives.Root() + "/c/alive.txt")) << "the setup program was not killed";
}

TEST_F(Program, TheSetupProgramInheritsNoDescriptorOfTheRun) {
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes("#!/bin/sh\nd=$(dirname \"$0\")\n"
                                    "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$d/../fds.txt\"\nexit 0\n")},
    });
    EXPECT_EQ(Run(program, "click 1"), 0);
    const auto bytes = test::ReadFileBytes(drives.Root() + "/c/fds.txt");
    const std::string fds(bytes.begin(), bytes.end());
    ASSERT_FALSE(fds.empty());
    for (const std::string run : {"ui.log", "/setup\n", "/c/temp\n", "qov.dat"})
        EXPECT_EQ(fds.find(run), std::string::npos) << run << " in\n" << fds;
}

// Writes what it is to C:\ran.txt (beside C:\temp).
std::string RecordingSetup(const std::string& what) {
    return "#!/bin/sh\necho " + what + " >> \"$(dirname \"$0\")/../ran.txt\"\n";
}

TEST_F(Program, APlantedReadOnlySetupProgramNeverStartsAndEachVersionRunsItsOwn) {
    fs::create_directories(drives.Root() + "/c/temp");
    test::WriteFileBytes(drives.Temp("qov_s32.exe"), test::Bytes(RecordingSetup("planted")));
    fs::permissions(drives.Temp("qov_s32.exe"), fs::perms::owner_read);
    // Each version stores its files read-only, as a checkout of read-only sources would.
    for (const std::string version : {"first", "second"}) {
        const std::string program = Build({{"qov_s32.exe", test::Bytes(RecordingSetup(version)), 0, 0x25547476, 0x21},
                                           {"setup.inf", test::Bytes(version), 0, 0x25547476, 0x21}});
        EXPECT_EQ(Run(program, "click 1"), 0) << version;
        EXPECT_FALSE(TempHas("qov_s32.exe")) << version;
        EXPECT_FALSE(TempHas("setup.inf")) << version;
        EXPECT_FALSE(TempHas("qov.dat")) << version;
    }
    const auto ran = test::ReadFileBytes(drives.Root() + "/c/ran.txt");
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "first\nsecond\n");
}

TEST_F(Program, AFolderAtAnEntrysNameFailsTheRunAndStartsNothing) {
    const std::string program =
        Build({{"setup.inf", test::Bytes("x")}, {"qov_s32.exe", test::Bytes(RecordingSetup("ran"))}});
    fs::create_directories(drives.Temp("setup.inf"));
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::ExpansionFailed));
    EXPECT_EQ(Lines("msgbox"),
              std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + test::kShippedTexts[4]});
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/ran.txt"));
}

// C:\temp exchanged for a link to another folder (which holds a setup program of its own) as
// soon as the copy has begun: the run stays in the folder it checked, starts nothing from the
// other one and changes nothing there.
TEST_F(Program, TheTempFolderSwappedForALinkDuringTheCopyLeavesTheOtherFolderAlone) {
    const fs::path c = drives.Root() + "/c";
    const fs::path outside = drives.Root() + "/outside";
    fs::create_directories(c / "temp");
    fs::create_directories(outside);
    test::WriteFileBytes((outside / "qov_s32.exe").string(), test::Bytes(RecordingSetup("outside")));
    test::WriteFileBytes((outside / "setup.inf").string(), test::Bytes("outside"));
    fs::create_directory_symlink(outside, c / "bait");
    const std::string program = Build({{"zdata1.dsk", test::Distinct(200000), 1},
                                       {"setup.inf", test::Bytes("payload")},
                                       {"qov_s32.exe", test::Bytes(RecordingSetup("payload"))}});
    std::atomic<bool> swapped{false};
    std::thread swapper([&] {
        for (int i = 0; i < 5000 && !fs::exists(c / "temp" / "qov.dat"); ++i) usleep(1000);
        swapped = syscall(SYS_renameat2, AT_FDCWD, (c / "temp").c_str(), AT_FDCWD, (c / "bait").c_str(),
                          RENAME_EXCHANGE) == 0;
    });
    const int code = Run(program, "click 1");
    swapper.join();
    ASSERT_TRUE(swapped);
    // A script is started by its name, which now leads elsewhere: the start is refused.
    EXPECT_TRUE(code == 0 || code == ExitCodeOf(TRunOutcome::StartFailed)) << code;
    EXPECT_EQ(test::ReadFileBytes((outside / "qov_s32.exe").string()), test::Bytes(RecordingSetup("outside")));
    EXPECT_EQ(test::ReadFileBytes((outside / "setup.inf").string()), test::Bytes("outside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator{}), 2);
    const auto ran = fs::exists(c / "ran.txt") ? test::ReadFileBytes((c / "ran.txt").string()) : std::vector<uint8_t>{};
    EXPECT_NE(std::string(ran.begin(), ran.end()), "outside\n");
    // The folder checked, now at the other name, was cleaned up as usual.
    for (const char* gone : {"qov.dat", "zdata1.dsk", "setup.inf", "qov_s32.exe"})
        EXPECT_FALSE(fs::exists(c / "bait" / gone)) << gone;
}

TEST_F(Program, ASetupProgramReplacedDuringTheWaitIsNotStarted) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(RecordingSetup("payload"))}});
    const pid_t pid = Start(program, "click 1");
    // The full bar is drawn two to three seconds before the start.
    ASSERT_TRUE(AwaitLine("rect 23 45 303 60"));
    fs::remove(drives.Temp("qov_s32.exe"));
    test::WriteFileBytes(drives.Temp("qov_s32.exe"), test::Bytes(RecordingSetup("replaced")));
    EXPECT_EQ(Finish(pid), ExitCodeOf(TRunOutcome::StartFailed));
    EXPECT_EQ(Lines("msgbox"), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" +
                                                        test::kShippedTexts[6] + std::to_string(kExecAccessDenied)});
    EXPECT_FALSE(fs::exists(drives.Root() + "/c/ran.txt"));
}

}  // namespace
}  // namespace presetup

#endif
