// The run lock on Windows: a named mutex whose handle is kept while the lock is held.
#include <windows.h>

#include "platform/run_lock.h"
#include "platform/win32/host.h"

namespace presetup {

namespace {

// One name for the one temporary folder every bootstrapper uses.
constexpr wchar_t kMutexName[] = L"Global\\PreSetup.Run.C-temp";

}  // namespace

TRunLock::TRunLock(const std::string& folder) {
    const auto host = win32::HostPath(folder);
    if (!host) return;
    const DWORD attr = GetFileAttributesW(host->c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY) || (attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    // The mutex lives while some process holds a handle to it, and handles close when a
    // process ends, however it ends: a name that exists is a run going on.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        // (No handle: made by another user's session, which we may not open.)
        if (mutex) CloseHandle(mutex);
        state_ = TState::Busy;
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(mutex);
    state_ = TState::Held;
}

TRunLock::~TRunLock() {
    if (handle_ == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace presetup
