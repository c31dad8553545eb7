// The real bootstrapper program, built with a payload and run headless with its drives mapped
// into a temporary folder: what it leaves on disk, what it shows and what it starts.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX hosts: the Windows program is run under Wine by its own tests

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/exit_codes.h"
#include "platform/file_services.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/app/program_runner.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

const std::string& kStub = test::kBuiltStub;

// Writes its show state and whether the bootstrapper still holds its files (it waits) next to
// itself, after a moment in which a bootstrapper that did not wait would have cleaned up.
const std::string kWaitingSetup =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "sleep 0.3\n"
    "s=absent; [ -f \"$d/qov.dat\" ] && s=present\n"
    "echo \"$PRESETUP_SHOW_STATE $s $(basename \"$0\")\" > \"$d/launched.txt\"\n";

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::StubUnusable(); !why.empty()) GTEST_SKIP() << why;
    }

    std::string Build(const std::vector<test::FixtureEntry>& entries) { return test::BuildProgram(drives, entries); }

    // Runs program headless with the script; returns its exit code and keeps its record.
    int Run(const std::string& program, const std::string& script, std::map<std::string, std::string> env = {}) {
        const std::string logPath = drives.Root() + "/ui.log";
        fs::remove(logPath);
        env["PRESETUP_UI"] = "headless";
        env["PRESETUP_HEADLESS_SCRIPT"] = script;
        env["PRESETUP_HEADLESS_LOG"] = logPath;
        const int in = open("/dev/null", O_RDONLY);
        const pid_t pid = test::StartProgram(program, drives, env, in, 1);
        close(in);
        const int code = pid < 0 ? -1 : test::FinishProgram(pid);
        log.clear();
        if (fs::exists(logPath)) {
            std::string line;
            for (uint8_t b : test::ReadFileBytes(logPath)) {
                if (b == '\n') log.push_back(line), line.clear();
                else line += static_cast<char>(b);
            }
        }
        return code;
    }

    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    bool TempHas(const std::string& name) const { return fs::exists(drives.Temp(name)); }
    std::string TempText(const std::string& name) const {
        const auto bytes = test::ReadFileBytes(drives.Temp(name));
        return {bytes.begin(), bytes.end()};
    }

    test::MappedDrives drives;
    std::vector<std::string> log;
};

TEST_F(Program, TheStubFitsWhereTheTrailerCanLocateIt) {
    EXPECT_LE(fs::file_size(kStub), static_cast<uintmax_t>(cli::kMaxStubSize));
}

TEST_F(Program, WithoutPayloadItEndsAtOnceAndLeavesTheTempFolder) {
    EXPECT_EQ(Run(kStub, "click 1"), 0);
    EXPECT_TRUE(fs::is_directory(drives.Root() + "/c/temp"));
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
    EXPECT_TRUE(Lines("show").empty());
    EXPECT_EQ(Lines("title"), std::vector<std::string>{"title PreSetup"});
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
    EXPECT_EQ(TempText("launched.txt"), "5 present qov_s32.exe\n");
    EXPECT_EQ(TempText("readme.txt"), "stays");
    EXPECT_EQ(FileGetDate("C:\\temp\\readme.txt"), 0x25540000u);
    EXPECT_TRUE(FileGetAttr("C:\\temp\\readme.txt") & faReadOnly);
    for (const char* gone : {"zdata1.dsk", "qov12.bmp", "qov_s32.exe", "qov.dat"}) EXPECT_FALSE(TempHas(gone)) << gone;
    EXPECT_TRUE(TempHas("qov13.bmp"));
    EXPECT_TRUE(Lines("msgbox").empty());
    EXPECT_EQ(Lines("caption"), std::vector<std::string>{"caption " + test::kShippedTexts[7]});
    EXPECT_EQ(Lines("rect 23 45 304 60").size(), 1u);
    EXPECT_EQ(Lines("rect 23 45 303 60").size(), 1u);
}

TEST_F(Program, FindsItsPayloadUnderNamesThatNoDosPathCanSpell) {
    const std::string built = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    for (const std::string folder : {"日本語", "emoji😀", "back\\slash"}) {
        const std::string dir = drives.Root() + "/" + folder;
        fs::create_directories(dir);
        fs::copy_file(built, dir + "/setup");
        EXPECT_EQ(Run(dir + "/setup", "click 1"), 0) << folder;
        EXPECT_EQ(Lines("caption"), std::vector<std::string>{"caption " + test::kShippedTexts[7]}) << folder;
        EXPECT_TRUE(TempHas("launched.txt")) << folder;
        fs::remove(drives.Temp("launched.txt"));
    }
}

TEST_F(Program, ABrokenArchiveIsReportedWithText5AndNothingIsStarted) {
    const std::string program = Build({
        {"qov_s32.exe", test::Bytes(kWaitingSetup)},
        {"zdata1.dsk", test::Distinct(3000), 1, 0x25547476, 0x20, true},
    });
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::ExpansionFailed));
    EXPECT_EQ(Lines("msgbox"), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + test::kShippedTexts[4]});
    EXPECT_FALSE(TempHas("launched.txt"));
    EXPECT_FALSE(TempHas("qov_s32.exe"));
    EXPECT_FALSE(TempHas("qov.dat"));
}

TEST_F(Program, ASetupProgramThatCannotStartIsReportedWithText7AndItsCode) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes("not a program")}});
    EXPECT_EQ(Run(program, "click 1"), ExitCodeOf(TRunOutcome::StartFailed));
    EXPECT_EQ(Lines("msgbox"),
              std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + test::kShippedTexts[6] + "11"});
    EXPECT_FALSE(TempHas("qov_s32.exe"));
}

TEST_F(Program, WithoutWin32AndWithout16BitSetupItWarnsAndStartsThe32BitOne) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    EXPECT_EQ(Run(program, "click 1", {{"PRESETUP_GETVERSIONEX", "0"}}), 0);
    EXPECT_EQ(Lines("msgbox"), std::vector<std::string>{"msgbox flags=0x0000 caption=Setup text=" + test::kShippedTexts[2]});
    EXPECT_EQ(TempText("launched.txt"), "5 present qov_s32.exe\n");
}

TEST_F(Program, CancelDeletesTheBatchFileAndTheTemporaryArchiveOnly) {
    const std::string program = Build({{"qov_s32.exe", test::Bytes(kWaitingSetup)}});
    fs::create_directories(drives.Root() + "/c/temp");
    for (const char* name : {"qovsetup.bat", "qov.dat", "setup.inf"}) test::WriteFileBytes(drives.Temp(name), {'x'});
    EXPECT_EQ(Run(program, "key c"), ExitCodeOf(TRunOutcome::Cancelled));
    EXPECT_FALSE(TempHas("qovsetup.bat"));
    EXPECT_FALSE(TempHas("qov.dat"));
    EXPECT_TRUE(TempHas("setup.inf"));
    EXPECT_TRUE(Lines("rect").empty());
}

TEST_F(Program, ClosingTheWindowDuringTheRunEndsWithoutWaiting) {
    const std::string program = Build({
        {"zdata1.dsk", test::Distinct(20000), 1},
        {"qov_s32.exe", test::Bytes("#!/bin/sh\necho started > \"$(dirname \"$0\")/../started.txt\"\n")},
    });
    // Closed once the frame is drawn: a small stub draws no fills, but every run draws the frame.
    EXPECT_EQ(Run(program, "key enter; close @ rect 23 45 304 60"), 0);
    EXPECT_EQ(Lines("do close").size(), 1u);
    EXPECT_EQ(Lines("rect 23 45 303 60").size(), 1u);  // copy and expansion ran to their end
    EXPECT_FALSE(TempHas("zdata1.dsk"));                 // and the clean-up followed
    EXPECT_FALSE(TempHas("qov.dat"));
}

} // namespace
} // namespace presetup

#endif
