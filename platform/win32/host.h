// What the Windows file services share: DOS paths turned into wide host paths, and DOS
// date/time turned into file times.
//
// On Windows a DOS path is a host path: it is only made absolute (against the process's
// current drive and directory, platform/dos_path.h) and converted to UTF-16. Tests may move a
// drive letter into a folder of their own (dos::SetDriveRoot); nothing else maps drives.
// Host paths outside this module are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace presetup::win32 {

// The wide host path of a DOS path; nullopt when its drive is hidden by a test mapping.
std::optional<std::wstring> HostPath(const std::string& dosPath);
// The DOS path of a wide host path (relative ones taken from the process's working folder).
std::string DosPathOf(const std::wstring& hostPath);

// An argument quoted so that CommandLineToArgvW (and the C run-time) reads it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

// DOS date/time (local time) <-> file time (UTC), by the zone rules of that date.
// DosToFileTime fails for a field that names no time (month 13, February 30, ...).
bool DosToFileTime(uint32_t dosDateTime, FILETIME& out);
uint32_t FileTimeToDos(const FILETIME& time);

// The bytes this user may still write on the volume that holds folder (a wide host path, with
// the trailing backslash GetDiskFreeSpaceExW wants); -1 when the system tells none.
int64_t FreeBytes(const std::wstring& folder);

// Owns a kernel handle; INVALID_HANDLE_VALUE and null both mean none.
class THandle {
public:
    explicit THandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~THandle() { Reset(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (Valid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_;
};

}  // namespace presetup::win32
