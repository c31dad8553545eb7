// The kernel's clock and the running program's own file, and DOS date/time as file times.
#include <windows.h>

#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/win32/host.h"

namespace presetup {

namespace win32 {

bool DosToFileTime(uint32_t dosDateTime, FILETIME& out) {
    TDosTimeFields f;
    if (!UnpackDosDateTime(dosDateTime, f)) return false;
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(f.Year);
    local.wMonth = static_cast<WORD>(f.Month);
    local.wDay = static_cast<WORD>(f.Day);
    local.wHour = static_cast<WORD>(f.Hour);
    local.wMinute = static_cast<WORD>(f.Minute);
    local.wSecond = static_cast<WORD>(f.Second);
    SYSTEMTIME utc{};
    // The zone rules of that date, not of today (summer time differs across the year).
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &out);
}

uint32_t FileTimeToDos(const FILETIME& time) {
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&time, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return PackDosDateTime(TDosTimeFields{});
    return PackDosDateTime(
        TDosTimeFields{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
}

}  // namespace win32

uint32_t GetTickCount() { return ::GetTickCount(); }

THostPath ModuleHostPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return {path};
        }
        path.resize(path.size() * 2);  // cut off: try again with room
    }
}

std::string ModuleFileName() {
    const THostPath path = ModuleHostPath();
    return path.Native.empty() ? std::string() : win32::DosPathOf(path.Native);
}

void RestrictDllSearchToSystem32() {
    // Looked up, not imported: the program still starts where kernel32 lacks it.
    using TSetDefault = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set =
        kernel
            ? reinterpret_cast<TSetDefault>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
            : nullptr;
    if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace presetup
