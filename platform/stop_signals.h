// Requests from outside to stop the program: on POSIX the signals SIGINT, SIGTERM and SIGHUP.
//
// Once installed, such a signal no longer ends the process where it stands: it is noted, and
// the window layer's next pump tells the application to terminate (platform/ui.h), so the run
// ends as a cancelled one, with its clean-up. Started programs get the default handling back
// (handlers do not survive exec). Windows has no such signals for a window program: nothing
// is installed there and no stop is ever noted.
//
// A program without that handling (the tools) can instead have files removed when such a
// signal ends it: TRemoveOnStop below.
#pragma once

#include <filesystem>
#include <string>

namespace presetup {

#ifdef _WIN32
inline void InstallStopSignals() {}
inline int StopSignal() { return 0; }
inline int StopWakeHandle() { return -1; }
inline int ArmRemoveOnStop(const std::filesystem::path&) { return -1; }
inline void DisarmRemoveOnStop(int) {}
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
// Has a stop signal (SIGINT, SIGTERM, SIGHUP, and SIGXFSZ at the file size limit, unless
// ignored or handled elsewhere, as by InstallStopSignals) remove the file at path before the
// process ends. Returns the slot that holds it, or -1: all slots taken or the path too long,
// when the file stays on a signal.
int ArmRemoveOnStop(const std::filesystem::path& path);
// Frees a slot ArmRemoveOnStop returned; -1 is none.
void DisarmRemoveOnStop(int slot);
#endif

// While it lives, a stop signal (as for ArmRemoveOnStop) removes the file at hostPath before
// the process ends; Set moves it to another file, an empty path to none. For a file that holds
// nothing yet worth keeping. Windows: nothing is removed.
class TRemoveOnStop {
public:
    TRemoveOnStop() = default;
    ~TRemoveOnStop() { Set({}); }
    TRemoveOnStop(const TRemoveOnStop&) = delete;
    TRemoveOnStop& operator=(const TRemoveOnStop&) = delete;
    void Set(const std::filesystem::path& hostPath) {
        DisarmRemoveOnStop(slot_);
        slot_ = hostPath.empty() ? -1 : ArmRemoveOnStop(hostPath);
    }

private:
    int slot_ = -1;
};

}  // namespace presetup
