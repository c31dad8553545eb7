// The kernel's clock and the running program's own file, and DOS date/time as file times.
#include <windows.h>

#include "platform/file_services.h"
#include "platform/win32/host.h"

namespace presetup {

namespace {

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr uint32_t kEarliest = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t kLatest = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

} // namespace

namespace win32 {

bool DosToFileTime(uint32_t dosDateTime, FILETIME& out) {
    SYSTEMTIME local{};
    local.wSecond = static_cast<WORD>((dosDateTime & 0x1F) * 2);
    local.wMinute = static_cast<WORD>((dosDateTime >> 5) & 0x3F);
    local.wHour = static_cast<WORD>((dosDateTime >> 11) & 0x1F);
    local.wDay = static_cast<WORD>((dosDateTime >> 16) & 0x1F);
    local.wMonth = static_cast<WORD>((dosDateTime >> 21) & 0x0F);
    local.wYear = static_cast<WORD>(1980 + (dosDateTime >> 25));
    if (local.wSecond > 58 || local.wMinute > 59 || local.wHour > 23 || local.wMonth < 1 || local.wMonth > 12 ||
        local.wDay < 1 || local.wDay > DaysInMonth(local.wYear, local.wMonth))
        return false;
    SYSTEMTIME utc{};
    // The zone rules of that date, not of today (summer time differs across the year).
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &out);
}

uint32_t FileTimeToDos(const FILETIME& time) {
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&time, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return kEarliest;
    if (local.wYear < 1980) return kEarliest;
    if (local.wYear > 1980 + 127) return kLatest;
    // Odd seconds are dropped: the format keeps two-second steps.
    return (static_cast<uint32_t>(local.wYear - 1980) << 25) | (static_cast<uint32_t>(local.wMonth) << 21) |
           (static_cast<uint32_t>(local.wDay) << 16) | (static_cast<uint32_t>(local.wHour) << 11) |
           (static_cast<uint32_t>(local.wMinute) << 5) | static_cast<uint32_t>(local.wSecond / 2);
}

} // namespace win32

uint32_t GetTickCount() { return ::GetTickCount(); }

std::string ModuleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return win32::DosPathOf(path);
        }
        path.resize(path.size() * 2);  // cut off: try again with room
    }
}

} // namespace presetup
