#include "tests/support/xvfb.h"

#ifndef _WIN32  // POSIX only: pipes, terminals, X servers

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace presetup::test {

std::string RunShell(const std::string& command, int* exitCode) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (exitCode) *exitCode = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    // A command that ends with exit 3 gives 3; a shell killed by a signal gives -1.
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\r')) out.pop_back();
    return out;
}

bool ProgramsOnPath(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        int code = 0;
        RunShell(std::string("command -v ") + name + " >/dev/null 2>&1", &code);
        if (code != 0) return false;
    }
    return true;
}

std::string PixelAt(const std::string& png, int x, int y) {
    return RunShell("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                    " -depth 8 txt:- | grep -o '#[0-9A-F]\\{6\\}' | head -n 1");
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int everyMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    return true;
}

Xvfb::Xvfb() {
    namespace fs = std::filesystem;
    // A display number from the process id keeps parallel tests apart; skip any in use.
    for (int attempt = 0; attempt < 50 && !running_; ++attempt) {
        const int number = 100 + (getpid() + attempt * 7) % 800;
        char lock[64], socket[64], display[16];
        std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", number);
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", number);
        std::snprintf(display, sizeof display, ":%d", number);
        if (fs::exists(lock) || fs::exists(socket)) continue;
        display_ = display;
        std::string screen = "640x480x24";
        // -noreset: by default the server resets whenever its last client leaves, and while it
        // does, a program that connects is refused. A test's own probes (xdotool, import) come
        // and go while the program under test starts, and on a loaded machine its window then
        // never showed.
        const char* argv[] = {"Xvfb",   display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        [[maybe_unused]] const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) return;
        if (pid == 0) {
#ifdef __linux__
            // A test that dies (a crash, a killed run) takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
#endif
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", const_cast<char**>(argv));
            _exit(127);
        }
        pid_ = pid;
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(socket)) {
                running_ = true;
                break;
            }
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost a race for the number
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!running_ && pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
}

Xvfb::~Xvfb() {
    // With -1, kill would signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string Xvfb::FindWindow(const std::string& name, int timeoutMs) const {
    std::string id;
    WaitFor(
        [&] {
            id = RunShell("DISPLAY=" + display_ + " xdotool search --onlyvisible --name '" + name +
                          "' 2>/dev/null | head -n 1");
            return !id.empty();
        },
        timeoutMs, 50);
    return id;
}

}  // namespace presetup::test

#endif  // _WIN32
