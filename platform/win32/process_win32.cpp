// The Windows kernel: WinExec's contract kept on top of CreateProcess, which, unlike WinExec,
// gives a process handle to wait on.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>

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
struct CommandParts {
    std::string program, rest;
};

CommandParts SplitProgram(const std::string& line) {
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

class Win32Kernel : public TKernel {
public:
    uint16_t WinExec(const std::string& CommandLine, uint16_t ShowState) override {
        forgetEnded();
        const CommandParts parts = SplitProgram(CommandLine);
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
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = ShowState;
        PROCESS_INFORMATION info{};
        // No application name: the system takes the program from the command line.
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? NotFoundCode(program) : CodeOfError(error);
        }
        CloseHandle(info.hThread);
        const uint16_t handle = nextHandle();
        children_[handle] = info.hProcess;
        return handle;
    }

    uint16_t GetModuleUsage(uint16_t Instance) override {
        auto it = children_.find(Instance);
        if (it == children_.end() || !it->second) return 0;
        if (WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT) return 1;
        CloseHandle(it->second);
        it->second = nullptr;
        return 0;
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
        auto it = children_.find(Instance);
        if (it == children_.end() || !it->second) return -1;
        return reinterpret_cast<intptr_t>(it->second);
    }

    ~Win32Kernel() override {
        for (auto& [handle, process] : children_)
            if (process) CloseHandle(process);
    }

private:
    void forgetEnded() {
        for (auto it = children_.begin(); it != children_.end();) {
            if (!it->second) it = children_.erase(it);
            else ++it;
        }
    }

    uint16_t nextHandle() {
        do {
            next_ = next_ == 0xFFFF ? kFirstInstance : static_cast<uint16_t>(next_ + 1);
        } while (children_.count(next_));
        return next_;
    }

    std::map<uint16_t, HANDLE> children_;  // null once the program has ended and was asked about
    uint16_t next_ = kFirstInstance - 1;
};

} // namespace

TKernel& HostKernel() {
    static Win32Kernel kernel;
    return kernel;
}

} // namespace presetup
