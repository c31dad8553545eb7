// Requests from outside to stop the program: on POSIX the signals SIGINT, SIGTERM and SIGHUP.
//
// Once installed, such a signal no longer ends the process where it stands: it is noted, and
// the window layer's next pump tells the application to terminate (platform/ui.h), so the run
// ends as a cancelled one, with its clean-up. Started programs get the default handling back
// (handlers do not survive exec). Windows has no such signals for a window program: nothing
// is installed there and no stop is ever noted.
#pragma once

#include <string>

namespace presetup {

#ifdef _WIN32
inline void InstallStopSignals() {}
inline int StopSignal() { return 0; }
inline int StopWakeHandle() { return -1; }
#else
void InstallStopSignals();
// The number of the first stop signal received since the start, 0 when none came.
int StopSignal();
// A descriptor that is readable from the first stop signal on (-1 before InstallStopSignals):
// a wait that could last for good polls it too, so that a signal that comes just before the
// wait begins still ends it.
int StopWakeHandle();
// Writes every byte to fd (a terminal, a file, a pipe) and says whether all went. A pipe whose
// reader is gone loses the text, not the process: SIGPIPE is held back during the write and a
// pending one taken away, only for the write, so that the programs the run starts see the
// usual signals.
bool WriteWithoutPipeSignal(int fd, const std::string& bytes);
#endif

}  // namespace presetup
