// How a run of the bootstrapper ends, and the process exit code each ending gives.
//
// Deployment tools read these codes: on Windows they are the Windows Installer codes those
// tools already map; on POSIX hosts small codes that the README lists. A program file without
// payload (the bare stub) ends as a success, as it always has. A run ended by a signal (POSIX)
// exits with 128 + the signal number instead, as shells report it.
#pragma once

#include "platform/host_system.h"

namespace presetup {

enum class TRunOutcome {
    Success,          // the setup program was started and waited for (or there was no payload)
    Cancelled,        // the user cancelled or closed the window
    ExpansionFailed,  // the expansion failed twice (text 5)
    StartFailed,      // the setup program could not be started (text 7)
    AnotherInstance,  // another bootstrapper is running on the same temporary folder
    Damaged,          // data behind the program image but no valid payload, or an archive whose data fails
    BadCommandLine,   // an argument the bootstrapper does not know; nothing was done
};

constexpr int ExitCodeOf(TRunOutcome outcome) {
    constexpr int kWindowsCodes[] = {0, 1602, 1603, 1603, 1618, 1620, 1639};
    constexpr int kPosixCodes[] = {0, 2, 3, 4, 5, 6, 64};
    return (kWindowsHost ? kWindowsCodes : kPosixCodes)[static_cast<int>(outcome)];
}

}  // namespace presetup
