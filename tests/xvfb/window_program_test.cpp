// The bootstrapper on a private X server: no PRESETUP_UI, so the window is chosen because a
// display is there; Enter pressed with xdotool runs it to its end. A picture of the window
// during the run stays under the build folder's screenshots/.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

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
pid_t StartOnDisplay(const std::string& program, test::MappedDrives& drives, const test::Xvfb& server,
                     const std::vector<std::string>& args = {}) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const pid_t pid =
        test::StartProgram(program, drives, {{"DISPLAY", server.Display()}, {"PRESETUP_UI", ""}}, in, out, args);
    close(in);
    close(out);
    return pid;
}

// The waits' limits are generous: they are reached only when something is wrong, and a loaded
// machine may be seconds late with any step.
using test::WaitFor;

// Presses Enter on the window until begun() holds; false when it never did. A key sent before
// the window takes input is lost on a loaded machine, so it is sent again every two seconds
// (once the run has begun, Enter meets disabled buttons and does nothing).
bool PressEnterUntil(const test::Xvfb& server, const std::string& window, const std::function<bool()>& begun) {
    for (int attempt = 0; attempt < 15; ++attempt) {
        test::RunShell("DISPLAY=" + server.Display() + " xdotool key --window " + window + " Return 2>/dev/null");
        if (WaitFor(begun, 2000)) return true;
    }
    return false;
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
    const auto ended = [&] { return tempHas("launched.txt"); };
    EXPECT_TRUE(PressEnterUntil(server, window, [&] { return tempHas("qov.dat") || ended(); })) << "the run did not begin";
    // Once the last entry is out, the complete bar stands through the two-second delay: the
    // window is photographed until a picture shows it (its far end filled), or the run is over.
    EXPECT_TRUE(WaitFor([&] { return tempHas("zdata1.dsk") || ended(); }, 60000)) << "the last entry did not come out";
    WaitFor(
        [&] {
            test::RunShell(shell + "import -window " + window + " '" + shot + "' 2>/dev/null");
            return ended() || (fs::exists(shot) && test::PixelAt(shot, 301, 52) == "#000080");
        },
        60000);
    EXPECT_EQ(test::FinishProgram(pid), 0);
    EXPECT_TRUE(tempHas("launched.txt"));
    for (const char* gone : {"zdata1.dsk", "qov_s32.exe", "qov.dat"}) EXPECT_FALSE(tempHas(gone)) << gone;

    ASSERT_TRUE(fs::exists(shot)) << "no picture of the run";
    EXPECT_EQ(test::PixelAt(shot, 23, 52), "#000000");   // the complete bar's outline
    EXPECT_EQ(test::PixelAt(shot, 100, 52), "#000080");  // clActiveCaption
    EXPECT_EQ(test::PixelAt(shot, 301, 52), "#000080");
    EXPECT_EQ(test::PixelAt(shot, 302, 52), "#000000");  // its right edge: 303 is exclusive
    EXPECT_EQ(test::PixelAt(shot, 100, 44), "#FFFFFF");  // nothing drawn above the strip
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
    PressEnterUntil(server, box, [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return code != -1;
    });
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(code, ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
}

#ifdef PRESETUP_WITH_FLTK
// The close box while the setup program runs: the window stays, the wait goes on, and the
// setup program finds its files until it ends. The setup program goes on only when told, once
// the run's log shows the close turned away: a close sent late, or one the program had not yet
// read, would show nothing.
TEST(Xvfb_WindowProgram, TheCloseBoxWhileTheSetupProgramRunsDeletesNothingUnderIt) {
    if (const std::string why = WhyNoDisplayTest({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
    test::Xvfb server;
    ASSERT_TRUE(server.Running());
    test::MappedDrives drives;
    const auto tempHas = [&](const char* name) { return fs::exists(drives.Temp(name)); };
    const std::string program = test::BuildProgram(
        drives, {{"setup.inf", test::Bytes("[setup]\n")},
                 {"qov_s32.exe", test::Bytes("#!/bin/sh\nd=$(dirname \"$0\")\necho > \"$d/started.txt\"\n"
                                             "i=0; while [ ! -f \"$d/../go.txt\" ] && [ $i -lt 1200 ]; do\n"
                                             "  sleep 0.05; i=$((i + 1))\ndone\n"
                                             "s=gone; [ -f \"$d/setup.inf\" ] && s=present\necho $s > \"$d/seen.txt\"\n")}});
    const std::string log = drives.Root() + "/run.log";
    const pid_t pid = StartOnDisplay(program, drives, server, {"--log", log});
    ASSERT_GT(pid, 0);
    const std::string window = WindowOrKill(server, "configura", pid);
    if (window.empty()) FAIL() << "the window did not appear";
    EXPECT_TRUE(PressEnterUntil(server, window, [&] { return tempHas("qov.dat") || tempHas("started.txt"); }));
    const bool started = WaitFor([&] { return tempHas("started.txt"); }, 60000);
    EXPECT_TRUE(started) << "the setup program did not start";
    if (started) {
        EXPECT_TRUE(test::SendCloseRequest(server.Display(), std::stoul(window)));
        EXPECT_TRUE(WaitFor([&] { return test::Slurp(log).find("close: turned away") != std::string::npos; }, 30000))
            << test::Slurp(log);
    }
    test::WriteFileBytes(drives.Root() + "/c/go.txt", {});
    EXPECT_EQ(test::FinishProgram(pid, 90000), 0);
    ASSERT_TRUE(tempHas("seen.txt"));  // written before the setup program ended
    EXPECT_EQ(test::Slurp(drives.Temp("seen.txt")), "present\n");
    EXPECT_FALSE(tempHas("setup.inf"));  // the clean-up came after the program's end
}
#endif

}  // namespace
}  // namespace presetup

#endif
