#include "app/console.h"

#include <cstdio>

#ifndef _WIN32
#include "platform/stop_signals.h"
#endif

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide.h"
#endif

namespace presetup {

#ifdef _WIN32

namespace {

// The parent's console, attached once; null when there is none.
HANDLE ParentConsole() {
    // The static runs this once, so a failed attach is remembered too and later calls return null
    // without trying again.
    static const HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return HANDLE(nullptr);
        // Read access is asked for as well because GetConsoleMode needs it on an output handle.
        const HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        return h == INVALID_HANDLE_VALUE ? HANDLE(nullptr) : h;
    }();
    return console;
}

}  // namespace

bool ConsoleLine(TConsoleStream stream, const std::string& utf8) {
    HANDLE target = GetStdHandle(stream == TConsoleStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!target || target == INVALID_HANDLE_VALUE || GetFileType(target) == FILE_TYPE_UNKNOWN) target = ParentConsole();
    if (!target) return false;
    DWORD mode = 0;
    DWORD written = 0;
    // Succeeds only for a real console, so it doubles as the test for redirection.
    if (GetConsoleMode(target, &mode)) {
        const std::wstring line = win32::WidenUtf8(utf8) + L"\r\n";
        return WriteConsoleW(target, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
    }
    // Redirected to a file or a pipe: the bytes as they are.
    const std::string line = utf8 + "\r\n";
    return WriteFile(target, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
}

#else

bool ConsoleLine(TConsoleStream stream, const std::string& utf8) {
    // After what stdio holds, and past a closed pipe without its signal: the run goes on to its
    // clean-up and its own exit code when nobody reads its messages any more.
    std::FILE* out = stream == TConsoleStream::Out ? stdout : stderr;
    const bool flushed = std::fflush(out) == 0;
    return WriteWithoutPipeSignal(fileno(out), utf8 + "\n") && flushed;
}

#endif

}  // namespace presetup
