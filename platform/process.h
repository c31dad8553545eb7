// Starting a program and waiting for it: the kernel operations the bootstrapper's launch relies
// on, behind an interface so that tests can put a fake in their place.
//
// Host kernels:
//   POSIX   the command line's program is a DOS path, mapped through the drive table
//           (platform/dos_path.h); arguments after it are split at blanks. A file starting
//           with "#!" is run through its interpreter, one starting with "MZ" through `wine`
//           when wine is on PATH, an ELF program directly after its owner's execute bit is
//           set (where the file was not expanded with its execute bits). Only a regular file is started (a directory,
//           FIFO or device gives kExecAccessDenied). The child inherits the standard handles and
//           gets PRESETUP_SHOW_STATE=<show state> and the options' variables in its
//           environment, and starts in the options' folder (a folder that cannot be mapped
//           or entered leaves it in this process's). Ended children are
//           reaped with waitpid. The 32-bit platform test is true unless the environment sets
//           PRESETUP_GETVERSIONEX=0 (tests use it to reach the 16-bit rows of the choice).
//   Windows CreateProcess, with PRESETUP_SHOW_STATE, the options' variables and folder as on
//           POSIX; the test asks KERNEL32 for GetVersionExA. Extra arguments are
//           quoted as CommandLineToArgvW splits them; a whole tree is a job object (the
//           program starts suspended, joins the job, then runs; no kill on close). A program
//           that needs elevation (ERROR_ELEVATION_REQUIRED) is started again through
//           ShellExecuteEx, which shows the system's elevation prompt; such a program cannot
//           join the job, so a whole-tree wait then follows the program alone. Policy,
//           signature and antivirus blocks give kExecAccessDenied
//           (platform/win32/kernel_win32.h).
//   POSIX   extra arguments are passed as they are; a whole tree makes this process a child
//           subreaper, so that orphaned descendants become its children and can be waited for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace presetup {

// Show states (named apart from the Windows macros).
constexpr uint16_t kSwHide = 0, kSwShowNormal = 1, kSwShow = 5;

// WinExec's error codes; every result below 32 is one and means that nothing was started.
constexpr uint16_t kExecOutOfMemory = 0, kExecFileNotFound = 2, kExecPathNotFound = 3, kExecAccessDenied = 5,
                   kExecNoMemory = 8, kExecBadFormat = 11;
// The smallest instance handle.
constexpr uint16_t kFirstInstance = 32;

// What a start asks beyond WinExec's command line.
struct TStartOptions {
    // Appended to the command line, each one argument of the program (UTF-8).
    std::vector<std::string> Arguments;
    // The instance counts as running while any process it started (and theirs) still runs.
    bool WholeTree = false;
    // The program's current folder, a DOS path; empty: this process's own.
    std::string CurrentDir;
    // POSIX: the current folder held (held_folder.h's Handle()), entered by its descriptor in
    // place of CurrentDir, so a folder swapped for a link meanwhile is not left for another;
    // -1: none. (Windows names CurrentDir, which a held folder keeps from being replaced.)
    intptr_t CurrentFolder = -1;
    // The program's file, opened and verified by the caller and held until WinExec returns;
    // -1: none, the command line's name is started. POSIX: an ELF program is started from
    // this file (execveat, AT_EMPTY_PATH), never by its name; a script or a Windows program,
    // whose interpreter opens it by name, only while the name still names this file
    // (kExecAccessDenied otherwise). Windows: the caller's handle, opened denying write and
    // delete, keeps the name from being replaced until CreateProcess has opened it.
    intptr_t ProgramFile = -1;
    // Set in the program's environment beside PRESETUP_SHOW_STATE (UTF-8; POSIX: the bytes
    // as they are).
    std::vector<std::pair<std::string, std::string>> Environment;
};

// What the system said about the last start, for the log.
struct TStartReport {
    uint32_t SystemError = 0;  // the host's error number of a failed start; 0: none
    std::string SystemText;    // its text (UTF-8)
    bool Elevated = false;     // started through the system's elevation prompt
    // The user declined the elevation prompt: nothing was started, and the run counts as
    // cancelled rather than failed.
    bool Declined = false;
    // A whole tree was asked for but only the program itself is waited for.
    bool TreeNotFollowed = false;
};

class TKernel {
public:
    virtual ~TKernel() = default;
    // Starts the program the command line names (its first word; the rest are its
    // arguments). Returns an instance handle of kFirstInstance or more, or an error code.
    virtual uint16_t WinExec(const std::string& CommandLine, uint16_t ShowState, const TStartOptions& Options = {}) = 0;
    // What the system said about the last WinExec call.
    virtual TStartReport LastStart() const { return {}; }
    // The running instances of the instance's module: 0 once that program has ended, and for
    // a handle that was never returned.
    virtual uint16_t GetModuleUsage(uint16_t Instance) = 0;
    // The program's exit code once GetModuleUsage has seen it end (POSIX: 128 + the signal
    // number for a program ended by a signal); nullopt before, and when it is not known.
    virtual std::optional<int32_t> ExitCode(uint16_t Instance) {
        (void)Instance;
        return std::nullopt;
    }
    // Whether the system module "KERNEL" exports "GetVersionEx": the platform runs 32-bit
    // programs.
    virtual bool ExportsGetVersionEx() = 0;
    // Something TApplication::WaitForEvent can block on that becomes ready when the instance
    // ends (POSIX: a pidfd); -1 when there is none (the wait then times out and tests again).
    virtual intptr_t InstanceWaitHandle(uint16_t Instance) {
        (void)Instance;
        return -1;
    }
};

// The kernel of the host this program runs on; lives for the whole process.
TKernel& HostKernel();

}  // namespace presetup
