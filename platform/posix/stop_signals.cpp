// The stop signals: a handler that notes the first one, and nothing more (only that is safe in
// a handler). Waits in poll or select end early with EINTR, so the note is seen at once.
#include <csignal>
#include <initializer_list>

#include "platform/stop_signals.h"

namespace presetup {

namespace {

volatile std::sig_atomic_t g_stop = 0;

void NoteStop(int signal) {
    if (g_stop == 0) g_stop = signal;
}

} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = &NoteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on; poll and select still end early
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return g_stop; }

} // namespace presetup
