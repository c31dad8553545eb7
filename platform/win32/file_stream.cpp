// File streams on Windows file handles: the class library's open modes become CreateFile's
// access and share flags, so the system itself enforces the share rules between programs.
#include <windows.h>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/win32/host.h"
#include "platform/win32/wide.h"

namespace presetup {

namespace {

constexpr uint16_t kAccessMask = 0x0003, kShareMask = 0x00F0, kShareDenyRead = 0x0030;

DWORD AccessOf(uint16_t mode) {
    if (mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
    switch (mode & kAccessMask) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

DWORD ShareOf(uint16_t mode) {
    // Created files are held exclusively, as the class library's create does.
    if (mode == fmCreate) return 0;
    const DWORD shareDelete = (mode & fmShareDelete) ? FILE_SHARE_DELETE : 0;
    switch (mode & kShareMask) {
    case fmShareExclusive: return shareDelete;
    case fmShareDenyWrite: return FILE_SHARE_READ | shareDelete;
    case kShareDenyRead: return FILE_SHARE_WRITE | shareDelete;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE | shareDelete;  // compatibility mode and deny-none
    }
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t kNoHandle = -1;  // the bits of INVALID_HANDLE_VALUE

// ReadFile and WriteFile move at most a DWORD per call, and a pipe may deliver less.
int32_t ReadAll(HANDLE h, void* buffer, int32_t count) {
    if (h == INVALID_HANDLE_VALUE || count <= 0) return 0;
    int32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!ReadFile(h, static_cast<char*>(buffer) + done, static_cast<DWORD>(count - done), &n, nullptr) || n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t WriteAll(HANDLE h, const void* buffer, int32_t count) {
    if (h == INVALID_HANDLE_VALUE || count <= 0) return 0;
    int32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(h, static_cast<const char*>(buffer) + done, static_cast<DWORD>(count - done), &n, nullptr) ||
            n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

DWORD MethodOf(SeekOrigin origin) {
    switch (origin) {
    case SeekOrigin::soCurrent: return FILE_CURRENT;
    case SeekOrigin::soEnd: return FILE_END;
    default: return FILE_BEGIN;
    }
}

int64_t SeekHandle(HANDLE h, int64_t offset, SeekOrigin origin) {
    LARGE_INTEGER distance{}, at{};
    distance.QuadPart = offset;
    if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, distance, &at, MethodOf(origin))) return -1;
    return at.QuadPart;
}

// The standard handles are named by their C numbers 0, 1 and 2.
HANDLE StandardOrOwn(intptr_t handle) {
    switch (handle) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return AsHandle(handle);
    }
}

}  // namespace

TFileStream::TFileStream(const std::string& dosPath, uint16_t mode) : name_(dosPath), handle_(kNoHandle) {
    const auto host = win32::HostPath(dosPath);
    if (!host) {
        if (mode == fmCreate) throw MakeFCreateError(dosPath, "no such drive");
        throw MakeFOpenError(dosPath, "no such drive");
    }
    Open(THostPath{*host}, mode);
}

TFileStream::TFileStream(const THostPath& hostPath, uint16_t mode)
    : name_(win32::NarrowLossy(hostPath.Native)), handle_(kNoHandle) {
    Open(hostPath, mode);
}

void TFileStream::Open(const THostPath& hostPath, uint16_t mode) {
    const bool create = mode == fmCreate;
    auto fail = [&](const std::string& reason) {
        if (create) throw MakeFCreateError(name_, reason);
        throw MakeFOpenError(name_, reason);
    };
    const std::wstring& host = hostPath.Native;
    if (host.empty()) fail(win32::ErrorText(ERROR_FILE_NOT_FOUND));
    // Windows refuses to write a read-only file; Wine run by root would not, so the rule is
    // kept here as well.
    const DWORD attr = GetFileAttributesW(host.c_str());
    if ((AccessOf(mode) & GENERIC_WRITE) && attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) &&
        !(attr & FILE_ATTRIBUTE_DIRECTORY))
        fail("the file is read-only");
    // OPEN_EXISTING and CREATE_ALWAYS test the share rules before anything is changed, so
    // creating a file that another program holds open leaves its bytes alone.
    HANDLE h = CreateFileW(host.c_str(), AccessOf(mode), ShareOf(mode), nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        fail(error == ERROR_SHARING_VIOLATION ? std::string("the file is in use by another program")
                                              : win32::ErrorText(error));
    }
    handle_ = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() {
    if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
    handle_ = kNoHandle;
}

bool TFileStream::IsOpen() const { return handle_ != kNoHandle; }

int32_t TFileStream::Read(void* buffer, int32_t count) { return ReadAll(AsHandle(handle_), buffer, count); }

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    const int32_t n = WriteAll(AsHandle(handle_), buffer, count);
    if (n < count) write_error_ = GetLastError();
    return n;
}

std::string TFileStream::WriteFailure() {
    return write_error_ == 0 ? std::string() : name_ + " (" + win32::ErrorText(write_error_) + ")";
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) { return SeekHandle(AsHandle(handle_), offset, origin); }

int64_t TFileStream::Size() {
    LARGE_INTEGER size{};
    if (handle_ == kNoHandle || !GetFileSizeEx(AsHandle(handle_), &size)) return 0;
    return size.QuadPart;
}

// Windows tells programs by their names, not by a mode.
bool TFileStream::MarkExecutableIfProgram() { return true; }

bool TFileStream::SetDosDateTime(uint32_t dosDateTime) {
    FILETIME time{};
    return handle_ != kNoHandle && win32::DosToFileTime(dosDateTime, time) &&
           SetFileTime(AsHandle(handle_), nullptr, nullptr, &time);
}

int32_t THandleStream::Read(void* buffer, int32_t count) {
    const int32_t n = ReadAll(StandardOrOwn(handle_), buffer, count);
    pos_ += n;
    return n;
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
    const int32_t n = WriteAll(StandardOrOwn(handle_), buffer, count);
    pos_ += n;
    return n;
}

int64_t THandleStream::Seek(int64_t offset, SeekOrigin origin) {
    const HANDLE h = StandardOrOwn(handle_);
    if (GetFileType(h) == FILE_TYPE_DISK) {
        const int64_t at = SeekHandle(h, offset, origin);
        if (at >= 0) return pos_ = at;
    }
    // A pipe or console: only the position itself can be told.
    return offset == 0 && origin == SeekOrigin::soCurrent ? pos_ : -1;
}

}  // namespace presetup
