// The Windows kernel, with the two system calls that start a program replaceable so that
// tests can make the system answer as real Windows does where Wine does not (Wine never asks
// for elevation).
//
// Needs: kernel32, shell32 (ShellExecuteExW).
// Guarantees:
//   - WinExec starts the program with CreateProcess (Start.CreateProcessCall); the command line
//     is the quoted host path of the program, the rest of the line and the quoted extra
//     arguments; the environment is this process's with the start's variables set; a whole
//     tree starts suspended and joins a job object before it runs;
//   - when CreateProcess says ERROR_ELEVATION_REQUIRED, the same program and arguments are
//     started with ShellExecuteEx (Start.ShellExecuteExCall): the default verb, so that the
//     program's manifest decides; the dialog (the thread's visible window, if any) owns the
//     system's prompt; the start's folder (else the program's) is its working folder; the
//     same show state. The variables set for the start may not reach it: an elevated
//     process gets its environment from the system, not from the process that asked for it.
//     The process handle it returns is waited for and its exit code read as CreateProcess's;
//     it cannot be put in the job, so a whole-tree wait follows the program alone
//     (LastStart().TreeNotFollowed);
//   - the user declining the prompt (ERROR_CANCELLED) gives kExecAccessDenied with
//     LastStart().Declined set;
//   - every failure leaves the system's error number and text in LastStart(); WinExec's
//     codes: file and path not found, access denied (also policy, signature and antivirus
//     blocks), out of memory, bad format; 0 for the rest.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/instance_handles.h"
#include "platform/process.h"
#include "platform/win32/host.h"

namespace presetup::win32 {

// The system calls a start makes; each returns the call's BOOL, GetLastError telling why not.
struct TStartCalls {
    std::function<BOOL(wchar_t* commandLine, DWORD flags, const wchar_t* currentDir, STARTUPINFOW& startup,
                       PROCESS_INFORMATION& info)>
        CreateProcessCall;
    std::function<BOOL(SHELLEXECUTEINFOW& info)> ShellExecuteExCall;

    // CreateProcessW (no application name, no inherited handles) and ShellExecuteExW.
    static TStartCalls System();
};

class TWin32Kernel : public TKernel {
public:
    explicit TWin32Kernel(TStartCalls Start = TStartCalls::System());

    uint16_t WinExec(const std::string& CommandLine, uint16_t ShowState, const TStartOptions& Options) override;
    TStartReport LastStart() const override { return last_; }
    uint16_t GetModuleUsage(uint16_t Instance) override;
    std::optional<int32_t> ExitCode(uint16_t Instance) override;
    bool ExportsGetVersionEx() override;
    intptr_t InstanceWaitHandle(uint16_t Instance) override;

private:
    struct TChild {
        std::unique_ptr<THandle> process;  // null once the program has ended and was asked about
        std::unique_ptr<THandle> job;      // a whole tree's job, until it has no process left
        std::optional<int32_t> exitCode;
        bool running() const { return process || job; }
    };

    // The start through the elevation prompt, after CreateProcess asked for it.
    uint16_t StartElevated(const std::wstring& program, const std::wstring& parameters,
                           const std::optional<std::wstring>& currentDir, uint16_t ShowState,
                           const TStartOptions& Options);
    // The WinExec code of a failed start, its error number and text kept for the log.
    uint16_t Failed(DWORD error, const std::wstring& program);
    uint16_t Keep(TChild child);
    void ForgetEnded();

    TStartCalls start_;
    TStartReport last_;
    std::map<uint16_t, TChild> children_;
    TInstanceHandles handles_;
};

}  // namespace presetup::win32
