// The stop signals: a handler that notes the first one and writes a byte to a pipe, and nothing
// more (only that is safe in a handler). Waits in poll or select end early with EINTR; one that
// began just after the signal sees the pipe readable.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/stop_signals.h"

namespace presetup {

namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_wake[2] = {-1, -1};  // a pipe: one byte is written to it at the first stop

void NoteStop(int signal) {
    if (g_stop != 0) return;
    g_stop = signal;
    if (g_wake[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_wake[1], &byte, 1);
        errno = saved;
    }
}

}  // namespace

void InstallStopSignals() {
    if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    struct sigaction action {};
    action.sa_handler = &NoteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on; poll and select still end early
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return g_stop; }

int StopWakeHandle() { return g_wake[0]; }

}  // namespace presetup
