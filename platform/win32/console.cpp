// Console lines on Windows: the standard handle the parent redirected, else its console.
#include "platform/console.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace presetup {

namespace {

// The parent's console, attached once; null when there is none.
HANDLE ParentConsole() {
    static const HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return HANDLE(nullptr);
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
    if (GetConsoleMode(target, &mode)) {
        const std::wstring line = win32::WidenUtf8(utf8) + L"\r\n";
        return WriteConsoleW(target, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
    }
    // Redirected to a file or a pipe: the bytes as they are.
    const std::string line = utf8 + "\r\n";
    return WriteFile(target, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
}

}  // namespace presetup
