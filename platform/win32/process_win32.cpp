// The Windows kernel: WinExec's contract kept on top of CreateProcess, which, unlike WinExec,
// gives a process handle to wait on.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/instance_handles.h"
#include "platform/process.h"
#include "platform/win32/host.h"
#include "platform/win32/wide.h"

namespace presetup {

namespace {

// WinExec's codes for the reasons CreateProcess gives.
uint16_t CodeOfError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return kExecFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY: return kExecPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kExecAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kExecNoMemory;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_INVALID_ORDINAL:
    case ERROR_INVALID_STARTING_CODESEG:
    case ERROR_INVALID_STACKSEG:
    case ERROR_INVALID_MODULETYPE:
    case ERROR_CHILD_NOT_COMPLETE: return kExecBadFormat;
    default: return kExecOutOfMemory;  // WinExec's "out of system resources" for the rest
    }
}

// A command line split into its program (the quoted first part, or the first word) and the
// rest, which keeps its leading blank.
struct TCommandParts {
    std::string program, rest;
};

TCommandParts SplitProgram(const std::string& line) {
    const size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    if (line[b] == '"') {
        const size_t e = line.find('"', b + 1);
        if (e == std::string::npos) return {line.substr(b + 1), {}};
        return {line.substr(b + 1, e - b - 1), line.substr(e + 1)};
    }
    const size_t e = line.find_first_of(" \t", b);
    if (e == std::string::npos) return {line.substr(b), {}};
    return {line.substr(b, e - b), line.substr(e)};
}

// Some systems (Wine among them) say "file not found" for a program whose folder is missing;
// WinExec tells the two apart.
uint16_t NotFoundCode(const std::wstring& program) {
    const size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return kExecFileNotFound;
    const DWORD attr = GetFileAttributesW(program.substr(0, slash + 1).c_str());
    const bool present = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
    return present ? kExecFileNotFound : kExecPathNotFound;
}

}  // namespace

std::wstring win32::QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: double them there, and escape it.
        quoted.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += ch;
        backslashes = 0;
    }
    // ... and before the closing quote.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

namespace {

class TWin32Kernel : public TKernel {
public:
    uint16_t WinExec(const std::string& CommandLine, uint16_t ShowState, const TStartOptions& Options) override {
        ForgetEnded();
        const TCommandParts parts = SplitProgram(CommandLine);
        if (parts.program.empty()) return kExecFileNotFound;
        // A program named by a path is a DOS path like every other (a test may have moved its
        // drive); a bare name is left to the system's search, as WinExec does.
        std::wstring program = win32::Widen(parts.program);
        if (parts.program.find_first_of("\\:") != std::string::npos) {
            const auto host = win32::HostPath(parts.program);
            if (!host) return kExecPathNotFound;
            program = *host;
        }
        std::wstring line = L"\"" + program + L"\"" + win32::Widen(parts.rest);
        for (const std::string& arg : Options.Arguments) line += L" " + win32::QuoteArgument(win32::WidenUtf8(arg));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = ShowState;
        PROCESS_INFORMATION info{};
        // The child inherits this process's environment: the variables it is to see are set
        // here first.
        SetEnvironmentVariableW(L"PRESETUP_SHOW_STATE", std::to_wstring(ShowState).c_str());
        for (const auto& [name, value] : Options.Environment)
            SetEnvironmentVariableW(win32::WidenUtf8(name).c_str(), win32::WidenUtf8(value).c_str());
        std::optional<std::wstring> folder;
        if (!Options.CurrentDir.empty()) folder = win32::HostPath(Options.CurrentDir);
        // No application name: the system takes the program from the command line.
        // A whole tree: the program joins the job before it can start anything.
        const DWORD flags = Options.WholeTree ? CREATE_SUSPENDED : 0;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                            folder ? folder->c_str() : nullptr, &startup, &info)) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? NotFoundCode(program) : CodeOfError(error);
        }
        TChild child;
        child.process = std::make_unique<win32::THandle>(info.hProcess);
        if (Options.WholeTree) {
            // Without kill-on-close: the job only counts its processes, it never ends them. A
            // system that refuses the job leaves the wait for the program alone.
            auto job = std::make_unique<win32::THandle>(CreateJobObjectW(nullptr, nullptr));
            if (job->Valid() && AssignProcessToJobObject(job->Get(), info.hProcess)) child.job = std::move(job);
            ResumeThread(info.hThread);
        }
        CloseHandle(info.hThread);
        const uint16_t handle = handles_.Next([this](uint16_t h) { return children_.count(h) != 0; });
        children_[handle] = std::move(child);
        return handle;
    }

    uint16_t GetModuleUsage(uint16_t Instance) override {
        auto it = children_.find(Instance);
        if (it == children_.end()) return 0;
        TChild& child = it->second;
        if (child.process) {
            if (WaitForSingleObject(child.process->Get(), 0) == WAIT_TIMEOUT) return 1;
            DWORD code = 0;
            if (GetExitCodeProcess(child.process->Get(), &code)) child.exitCode = static_cast<int32_t>(code);
            child.process.reset();
        }
        if (child.job) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (QueryInformationJobObject(child.job->Get(), JobObjectBasicAccountingInformation, &accounting,
                                          sizeof accounting, nullptr) &&
                accounting.ActiveProcesses > 0)
                return 1;
            child.job.reset();
        }
        return 0;
    }

    std::optional<int32_t> ExitCode(uint16_t Instance) override {
        auto it = children_.find(Instance);
        if (it == children_.end() || it->second.running()) return std::nullopt;
        return it->second.exitCode;
    }

    bool ExportsGetVersionEx() override {
        // Tests reach the 16-bit rows of the choice this way, as on POSIX.
        const char* value = std::getenv("PRESETUP_GETVERSIONEX");
        if (value && std::strcmp(value, "0") == 0) return false;
        // The 32-bit kernel is KERNEL32, and its ANSI export carries the A suffix.
        const HMODULE kernel = GetModuleHandleW(L"KERNEL32");
        return kernel && GetProcAddress(kernel, "GetVersionExA") != nullptr;
    }

    intptr_t InstanceWaitHandle(uint16_t Instance) override {
        // A job has nothing to wait on: once the program itself has ended, the wait polls.
        auto it = children_.find(Instance);
        if (it == children_.end() || !it->second.process) return -1;
        return reinterpret_cast<intptr_t>(it->second.process->Get());
    }

private:
    struct TChild {
        std::unique_ptr<win32::THandle> process;  // null once the program has ended and was asked about
        std::unique_ptr<win32::THandle> job;      // a whole tree's job, until it has no process left
        std::optional<int32_t> exitCode;
        bool running() const { return process || job; }
    };

    void ForgetEnded() {
        std::erase_if(children_, [](const auto& entry) { return !entry.second.running(); });
    }

    std::map<uint16_t, TChild> children_;
    TInstanceHandles handles_;
};

}  // namespace

TKernel& HostKernel() {
    static TWin32Kernel kernel;
    return kernel;
}

}  // namespace presetup
