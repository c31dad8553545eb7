// The Windows kernel: WinExec's contract kept on top of CreateProcess, which, unlike WinExec,
// gives a process handle to wait on, and ShellExecuteEx for programs that need elevation.
#include "platform/win32/kernel_win32.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/win32/wide.h"

namespace presetup {

namespace {

// Errors of later systems than the headers know.
constexpr DWORD kErrorVirusInfected = 225, kErrorVirusDeleted = 226, kErrorInvalidImageHash = 577,
                kErrorElevationRequired = 740;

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
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANCELLED:                   // the user declined the elevation prompt
    case ERROR_ACCESS_DISABLED_BY_POLICY:   // software restriction or AppLocker
    case kErrorInvalidImageHash:            // a signature the system requires is missing or bad
    case kErrorVirusInfected:               // the antivirus blocked it
    case kErrorVirusDeleted: return kExecAccessDenied;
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

BOOL CALLBACK TakeShownWindow(HWND window, LPARAM out) {
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// The visible top-level window of this thread (the dialog), which owns the elevation prompt;
// null in a silent run.
HWND ThreadWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeShownWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

win32::TStartCalls win32::TStartCalls::System() {
    TStartCalls calls;
    calls.CreateProcessCall = [](wchar_t* commandLine, DWORD flags, const wchar_t* folder, STARTUPINFOW& startup,
                                 PROCESS_INFORMATION& info) {
        // No application name: the system takes the program from the command line.
        return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, flags, nullptr, folder, &startup, &info);
    };
    calls.ShellExecuteExCall = [](SHELLEXECUTEINFOW& info) { return ShellExecuteExW(&info); };
    return calls;
}

win32::TWin32Kernel::TWin32Kernel(TStartCalls Start) : start_(std::move(Start)) {}

uint16_t win32::TWin32Kernel::WinExec(const std::string& CommandLine, uint16_t ShowState,
                                      const TStartOptions& Options) {
    ForgetEnded();
    last_ = {};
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
    std::wstring parameters = win32::Widen(parts.rest);
    for (const std::string& arg : Options.Arguments) parameters += L" " + win32::QuoteArgument(win32::WidenUtf8(arg));
    std::wstring line = L"\"" + program + L"\"" + parameters;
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
    // A whole tree: the program joins the job before it can start anything.
    const DWORD flags = Options.WholeTree ? CREATE_SUSPENDED : 0;
    if (!start_.CreateProcessCall(line.data(), flags, folder ? folder->c_str() : nullptr, startup, info)) {
        const DWORD error = GetLastError();
        if (error == kErrorElevationRequired) return StartElevated(program, parameters, folder, ShowState, Options);
        return Failed(error, program);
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
    return Keep(std::move(child));
}

uint16_t win32::TWin32Kernel::StartElevated(const std::wstring& program, const std::wstring& parameters,
                                            const std::optional<std::wstring>& currentDir, uint16_t ShowState,
                                            const TStartOptions& Options) {
    const size_t first = parameters.find_first_not_of(L" \t");
    const std::wstring arguments = first == std::wstring::npos ? std::wstring() : parameters.substr(first);
    // The start's own folder, else the program's (the elevated process does not inherit ours).
    const size_t slash = program.find_last_of(L"\\/");
    const std::wstring folder = currentDir           ? *currentDir
                                : slash == std::wstring::npos ? std::wstring()
                                                              : program.substr(0, slash + 1);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process handle to wait on, the start complete before the call returns, and no box
    // of the shell's own: a failure is the run's text 7.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = ThreadWindow();
    info.lpVerb = nullptr;  // the default verb: the program's manifest decides
    info.lpFile = program.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = ShowState;
    if (!start_.ShellExecuteExCall(info)) {
        const DWORD error = GetLastError();
        const uint16_t code = Failed(error, program);
        last_.Declined = error == ERROR_CANCELLED;
        return code;
    }
    last_.Elevated = true;
    last_.TreeNotFollowed = Options.WholeTree;
    TChild child;
    child.process = std::make_unique<win32::THandle>(info.hProcess);
    return Keep(std::move(child));
}

uint16_t win32::TWin32Kernel::Failed(DWORD error, const std::wstring& program) {
    last_.SystemError = error;
    last_.SystemText = win32::ErrorTextUtf8(error);
    return error == ERROR_FILE_NOT_FOUND ? NotFoundCode(program) : CodeOfError(error);
}

uint16_t win32::TWin32Kernel::Keep(TChild child) {
    const uint16_t handle = handles_.Next([this](uint16_t h) { return children_.count(h) != 0; });
    children_[handle] = std::move(child);
    return handle;
}

uint16_t win32::TWin32Kernel::GetModuleUsage(uint16_t Instance) {
    auto it = children_.find(Instance);
    if (it == children_.end()) return 0;
    TChild& child = it->second;
    if (child.process && !child.process->Valid()) child.process.reset();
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

std::optional<int32_t> win32::TWin32Kernel::ExitCode(uint16_t Instance) {
    auto it = children_.find(Instance);
    if (it == children_.end() || it->second.running()) return std::nullopt;
    return it->second.exitCode;
}

bool win32::TWin32Kernel::ExportsGetVersionEx() {
    // Tests reach the 16-bit rows of the choice this way, as on POSIX.
    const char* value = std::getenv("PRESETUP_GETVERSIONEX");
    if (value && std::strcmp(value, "0") == 0) return false;
    // The 32-bit kernel is KERNEL32, and its ANSI export carries the A suffix.
    const HMODULE kernel = GetModuleHandleW(L"KERNEL32");
    return kernel && GetProcAddress(kernel, "GetVersionExA") != nullptr;
}

intptr_t win32::TWin32Kernel::InstanceWaitHandle(uint16_t Instance) {
    // A job has nothing to wait on: once the program itself has ended, the wait polls.
    auto it = children_.find(Instance);
    if (it == children_.end() || !it->second.process || !it->second.process->Valid()) return -1;
    return reinterpret_cast<intptr_t>(it->second.process->Get());
}

void win32::TWin32Kernel::ForgetEnded() {
    std::erase_if(children_, [](const auto& entry) { return !entry.second.running(); });
}

TKernel& HostKernel() {
    static win32::TWin32Kernel kernel;
    return kernel;
}

}  // namespace presetup
