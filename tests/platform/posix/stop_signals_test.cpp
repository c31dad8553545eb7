// Stop signals: noted, not fatal, and never lost by a wait that begins just after one came.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "platform/tty/tty_backend.h"
#include "platform/ui.h"

namespace presetup {
namespace {

// Runs body in a child process, which must end with status 0 within five seconds.
void InChild(void (*body)()) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(5);  // a wait that misses the signal ends the child here, with a failure
        body();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(StopSignals, ASignalBeforeAnIdleWaitEndsTheWait) {
    InChild([] {
        InstallStopSignals();
        int keyboard[2];
        if (pipe(keyboard) != 0) _exit(2);  // a keyboard that stays silent
        tty::TTtyBackend backend(keyboard[0], open("/dev/null", O_WRONLY));
        raise(SIGTERM);  // handled before the wait begins
        if (StopSignal() != SIGTERM) _exit(3);
        backend.WaitForEvent(-1, -1);
    });
}

TEST(StopSignals, TheApplicationTerminatesAtItsNextPump) {
    InChild([] {
        InstallStopSignals();
        int keyboard[2];
        if (pipe(keyboard) != 0) _exit(2);
        TApplication app(std::make_unique<tty::TTtyBackend>(keyboard[0], open("/dev/null", O_WRONLY)));
        TForm form(app);
        form.Show();
        raise(SIGHUP);
        if (app.Terminated()) _exit(3);
        app.Run();  // ends: the pump turns the signal into Terminate
        if (!app.Terminated() || StopSignal() != SIGHUP) _exit(4);
    });
}

}  // namespace
}  // namespace presetup
