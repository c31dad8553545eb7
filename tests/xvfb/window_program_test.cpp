// The bootstrapper on a private X server: no PRESETUP_UI, so the window is chosen because a
// display is there; Enter pressed with xdotool runs it to its end. A picture of the window
// during the run stays under the build folder's screenshots/.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "app/exit_codes.h"
#include "platform/ui_backend.h"
#include "tests/app/program_runner.h"
#include "tests/support/xvfb.h"

namespace presetup {
namespace test {
bool SendCloseRequest(const std::string& display, unsigned long window);
}
namespace {

namespace fs = std::filesystem;

const std::string kShots = PRESETUP_BINARY_DIR "/screenshots";
const std::string kSetup = "#!/bin/sh\necho ran > \"$(dirname \"$0\")/launched.txt\"\n";

std::string PixelAt(const std::string& png, int x, int y) {
    return test::RunShell("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                          " -depth 8 txt:- | grep -o '#[0-9A-F]\\{6\\}' | head -n 1");
}

// Why a test of the program on a display cannot run here; empty when it can.
std::string WhyNoDisplayTest(std::initializer_list<const char*> tools) {
    if (std::string why = test::StubUnusable(); !why.empty()) return why;
    bool built = false;
    for (const TUiBackendInfo* info : UiBackends()) built |= std::strcmp(info->Name, "x11") == 0;
    if (!built) return "built without FLTK: no x11 backend";
    if (!test::ProgramsOnPath(tools)) return "needs Xvfb, xdotool and ImageMagick (scripts/install-deps installs them)";
    return {};
}

// Starts the program on the server's display with no PRESETUP_UI, so that the display chooses
// the window; standard input and output are /dev/null.
pid_t StartOnDisplay(const std::string& program, test::MappedDrives& drives, const test::Xvfb& server) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const pid_t pid =
        test::StartProgram(program, drives, {{"DISPLAY", server.Display()}, {"PRESETUP_UI", ""}}, in, out);
    close(in);
    close(out);
    return pid;
}

// The program's window whose name matches the pattern; empty, with the program killed, when
// none appears.
std::string WindowOrKill(const test::Xvfb& server, const std::string& pattern, pid_t pid) {
    std::string window = server.FindWindow(pattern);
    if (window.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return window;
}

TEST(Xvfb_WindowProgram, EnterRunsItToTheEndWithTheBarOnTheWindow) {
    if (const std::string why = WhyNoDisplayTest({"Xvfb", "xdotool", "import", "convert"}); !why.empty())
        GTEST_SKIP() << why;
    test::Xvfb server;
    ASSERT_TRUE(server.Running());
    const std::string shell = "DISPLAY=" + server.Display() + " ";
    fs::create_directories(kShots);
    const std::string shot = kShots + "/x11_program_run.png";
    fs::remove(shot);

    test::MappedDrives drives;
    const auto tempHas = [&](const char* name) { return fs::exists(drives.Temp(name)); };
    const std::string program = test::BuildProgram(
        drives, {
                    {"qov_s32.exe", test::Bytes(kSetup)}, {"zdata1.dsk", test::Distinct(30000), 1},  // expanded last
                });
    const pid_t pid = StartOnDisplay(program, drives, server);
    ASSERT_GT(pid, 0);
    const std::string window = WindowOrKill(server, "configura", pid);
    if (window.empty()) FAIL() << "the window did not appear";
    test::RunShell(shell + "import -window " + window + " '" + kShots + "/x11_program_waiting.png'");
    // A key sent before the window takes input is lost on a loaded machine: send it again until
    // the run has begun (once it has, Enter meets disabled buttons and does nothing).
    for (int attempt = 0; attempt < 5 && !tempHas("qov.dat"); ++attempt) {
        test::RunShell(shell + "xdotool key --window " + window + " Return 2>/dev/null");
        for (int i = 0; i < 100 && !tempHas("qov.dat"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Once the last entry is out, the complete bar stands through the two-second delay.
    for (int i = 0; i < 500 && !tempHas("zdata1.dsk"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    test::RunShell(shell + "import -window " + window + " '" + shot + "'");
    EXPECT_EQ(test::FinishProgram(pid), 0);
    EXPECT_TRUE(tempHas("launched.txt"));
    for (const char* gone : {"zdata1.dsk", "qov_s32.exe", "qov.dat"}) EXPECT_FALSE(tempHas(gone)) << gone;

    ASSERT_TRUE(fs::exists(shot)) << "no picture of the run";
    EXPECT_EQ(PixelAt(shot, 23, 52), "#000000");   // the complete bar's outline
    EXPECT_EQ(PixelAt(shot, 100, 52), "#000080");  // clActiveCaption
    EXPECT_EQ(PixelAt(shot, 301, 52), "#000080");
    EXPECT_EQ(PixelAt(shot, 302, 52), "#000000");  // its right edge: 303 is exclusive
    EXPECT_EQ(PixelAt(shot, 100, 44), "#FFFFFF");  // nothing drawn above the strip
}

TEST(Xvfb_WindowProgram, ADamagedFileShowsItsBoxOnTheDisplay) {
    if (const std::string why = WhyNoDisplayTest({"Xvfb", "xdotool", "import"}); !why.empty()) GTEST_SKIP() << why;
    test::Xvfb server;
    ASSERT_TRUE(server.Running());
    const std::string shell = "DISPLAY=" + server.Display() + " ";
    fs::create_directories(kShots);

    test::MappedDrives drives;
    const std::string program = test::BuildProgram(drives, {{"qov_s32.exe", test::Bytes(kSetup)}});
    auto bytes = test::ReadFileBytes(program);
    bytes.resize(bytes.size() - 30);  // a download cut short
    test::WriteFileBytes(program, bytes);
    fs::permissions(program, fs::perms::owner_all);
    const pid_t pid = StartOnDisplay(program, drives, server);
    ASSERT_GT(pid, 0);
    const std::string box = WindowOrKill(server, "^Setup$", pid);
    if (box.empty()) FAIL() << "no message box";
    test::RunShell(shell + "import -window root '" + kShots + "/x11_damaged.png'");
    int code = -1;
    for (int attempt = 0; attempt < 5 && code < 0; ++attempt) {
        test::RunShell(shell + "xdotool key --window " + box + " Return 2>/dev/null");
        int status = 0;
        for (int i = 0; i < 100 && code < 0; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(code, ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
}

#ifdef PRESETUP_WITH_FLTK
// The close box while the setup program runs: the window stays, the wait goes on, and the
// setup program finds its files until it ends.
TEST(Xvfb_WindowProgram, TheCloseBoxWhileTheSetupProgramRunsDeletesNothingUnderIt) {
    if (const std::string why = WhyNoDisplayTest({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
    test::Xvfb server;
    ASSERT_TRUE(server.Running());
    const std::string shell = "DISPLAY=" + server.Display() + " ";
    test::MappedDrives drives;
    const auto tempHas = [&](const char* name) { return fs::exists(drives.Temp(name)); };
    const std::string program = test::BuildProgram(
        drives,
        {{"setup.inf", test::Bytes("[setup]\n")},
         {"qov_s32.exe", test::Bytes("#!/bin/sh\nd=$(dirname \"$0\")\necho > \"$d/started.txt\"\nsleep 1.5\n"
                                     "s=gone; [ -f \"$d/setup.inf\" ] && s=present\necho $s > \"$d/seen.txt\"\n")}});
    const pid_t pid = StartOnDisplay(program, drives, server);
    ASSERT_GT(pid, 0);
    const std::string window = WindowOrKill(server, "configura", pid);
    if (window.empty()) FAIL() << "the window did not appear";
    for (int attempt = 0; attempt < 5 && !tempHas("qov.dat"); ++attempt) {
        test::RunShell(shell + "xdotool key --window " + window + " Return 2>/dev/null");
        for (int i = 0; i < 100 && !tempHas("qov.dat"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < 500 && !tempHas("started.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tempHas("started.txt")) << "the setup program did not start";
    EXPECT_TRUE(test::SendCloseRequest(server.Display(), std::stoul(window)));
    EXPECT_EQ(test::FinishProgram(pid), 0);
    for (int i = 0; i < 200 && !tempHas("seen.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tempHas("seen.txt"));
    const auto seen = test::ReadFileBytes(drives.Temp("seen.txt"));
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "present\n");
    EXPECT_FALSE(tempHas("setup.inf"));  // the clean-up came after the program's end
}
#endif

}  // namespace
}  // namespace presetup

#endif
