// The bootstrapper on the terminal backend, scripted through a pipe as `printf '\n' | setup`
// scripts it: a real run with its drives mapped into a temporary folder.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: pipes and terminals

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>

#include "app/exit_codes.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/app/program_runner.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

// Tells that it ran, from inside C:\temp.
const std::string kSetup = "#!/bin/sh\necho ran > \"$(dirname \"$0\")/launched.txt\"\n";

// The shipped texts as the terminal shows them.
const std::string kCaptionUtf8 = "Pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o";
const std::string kLabelUtf8 =
    "A pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o ir\xC3\xA1 preparar os arquivos tempor\xC3\xA1rios "
    "necess\xC3\xA1rios \xC3\xA0 instala\xC3\xA7\xC3\xA3o.";

class TerminalProgram : public test::ProgramFixture {
protected:
    // Where the program's output goes.
    std::string OutPath() const { return drives.Root() + "/terminal.txt"; }

    // Starts program on the terminal backend reading standard input from `input`, which is
    // closed here, and writing to OutPath(); returns its pid (below 0 when it did not start).
    pid_t Start(const std::string& program, int input) {
        const int out = open(OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = test::StartProgram(program, drives, {{"PRESETUP_UI", "tty"}}, input, out);
        close(input);
        close(out);
        return pid;
    }

    // Runs program on the terminal backend with input in a pipe, then its end; returns the
    // exit code and keeps what it printed.
    int Run(const std::string& program, const std::string& input) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
        close(fds[1]);
        const pid_t pid = Start(program, fds[0]);
        if (pid < 0) return -1;
        const int code = test::FinishProgram(pid);
        const auto bytes = test::ReadFileBytes(OutPath());
        printed.assign(bytes.begin(), bytes.end());
        return code;
    }

    std::string printed;
};

TEST_F(TerminalProgram, OnTheTerminalEnterFromAPipeCompletesTheRun) {
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes(kSetup)},
        {"zdata1.dsk", test::Distinct(30000), 1},
    });
    EXPECT_EQ(Run(program, "\n"), 0);
    EXPECT_TRUE(TempHas("launched.txt")) << printed;
    for (const char* gone : {"zdata1.dsk", "qov_s32.exe", "qov.dat"}) EXPECT_FALSE(TempHas(gone)) << gone;
    EXPECT_NE(printed.find("== " + kCaptionUtf8 + " ==\n" + kLabelUtf8 + "\n[ Ok ]  [ Cancelar ]"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Um momento, por favor...\n"), std::string::npos);
    EXPECT_NE(printed.find("[" + std::string(40, '#') + "] 100%"), std::string::npos);
}

TEST_F(TerminalProgram, OnTheTerminalADamagedFileSaysSoWithoutTheDialog) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kSetup)}});
    auto bytes = test::ReadFileBytes(program);
    bytes.resize(bytes.size() - 30);  // a download cut short
    test::WriteFileBytes(program, bytes);
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(Run(program, "\n"), ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_NE(printed.find("Setup"), std::string::npos) << printed;
    EXPECT_NE(printed.find("This setup file is damaged or incomplete. Please download it again."), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("== " + kCaptionUtf8), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
}

TEST_F(TerminalProgram, TheInputAfterTheEnterThatStartsTheRunGoesToTheSetupProgram) {
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes("#!/bin/sh\nread line\necho \"got $line\" > \"$(dirname \"$0\")/launched.txt\"\n")},
    });
    EXPECT_EQ(Run(program, "\nyes\n"), 0);
    EXPECT_EQ(test::ReadFileBytes(drives.Temp("launched.txt")), test::Bytes("got yes\n")) << printed;
}

TEST_F(TerminalProgram, OnTheTerminalTheEndOfInputClosesTheWaitingWindow) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kSetup)}});
    EXPECT_EQ(Run(program, ""), ExitCodeOf(TRunOutcome::Cancelled));
    EXPECT_FALSE(TempHas("launched.txt"));
    EXPECT_FALSE(TempHas("qov_s32.exe"));
    EXPECT_NE(printed.find("== " + kCaptionUtf8 + " =="), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Um momento"), std::string::npos);
}

TEST_F(TerminalProgram, OnTheTerminalTheCancelLetterCancels) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kSetup)}});
    fs::create_directories(drives.Root() + "/c/temp");
    test::WriteFileBytes(drives.Temp("qovsetup.bat"), {'x'});
    EXPECT_EQ(Run(program, "\x1b[Cc"), ExitCodeOf(TRunOutcome::Cancelled));  // a cursor key's letter is no accelerator
    EXPECT_FALSE(TempHas("qovsetup.bat"));
    EXPECT_FALSE(TempHas("launched.txt"));
}

TEST_F(TerminalProgram, CancelIsFinalWhateverKeysFollowIt) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kSetup)}});
    for (const char* input : {"c\n", "\t\n\t\n"}) {
        EXPECT_EQ(Run(program, input), ExitCodeOf(TRunOutcome::Cancelled)) << input;
        EXPECT_FALSE(TempHas("launched.txt")) << input;
        EXPECT_FALSE(TempHas("qov.dat")) << input;
        EXPECT_EQ(printed.find("Um momento"), std::string::npos) << printed;
    }
}

TEST_F(TerminalProgram, AStopSignalWhileItWaitsForTheUserEndsItAsCancelled) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kSetup)}});
    fs::create_directories(drives.Root() + "/c/temp");
    test::WriteFileBytes(drives.Temp("qov.dat"), {'x'});  // left by an earlier run
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);  // input that never comes: the dialog waits
        const pid_t pid = Start(program, fds[0]);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 500 && test::ReadFileBytes(OutPath()).size() < 100; ++i) usleep(10000);
        usleep(50000);  // into its wait
        kill(pid, signal);
        EXPECT_EQ(test::FinishProgram(pid, 10000), 128 + signal) << signal;
        close(fds[1]);
        EXPECT_FALSE(TempHas("qov.dat")) << signal;
        EXPECT_FALSE(TempHas("launched.txt")) << signal;
    }
}

TEST_F(TerminalProgram, AStopSignalAnswersAMessageBoxThatWaitsForAKey) {
    const std::string program = Build({{"zdata1.dsk", test::Bytes("no setup program")}});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "\n", 1), 1);  // OK; then input that never comes, at the text 7 box
    const pid_t pid = Start(program, fds[0]);
    ASSERT_GT(pid, 0);
    const auto boxShown = [&] {
        const auto bytes = test::ReadFileBytes(OutPath());
        return std::string(bytes.begin(), bytes.end()).find("== Setup ==") != std::string::npos;
    };
    for (int i = 0; i < 1000 && !boxShown(); ++i) usleep(10000);
    ASSERT_TRUE(boxShown());
    usleep(50000);
    kill(pid, SIGTERM);
    EXPECT_EQ(test::FinishProgram(pid, 10000), 128 + SIGTERM);
    close(fds[1]);
    EXPECT_FALSE(TempHas("zdata1.dsk"));
    EXPECT_FALSE(TempHas("qov.dat"));
}

}  // namespace
}  // namespace presetup

#endif
