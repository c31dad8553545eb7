// The run lock on Windows: the held temporary folder, and a named mutex whose handle is kept
// while the lock is held.
#include <windows.h>

#include "platform/exceptions.h"
#include "platform/run_lock.h"

namespace presetup {

namespace {

// One name for the one temporary folder every bootstrapper uses.
constexpr wchar_t kMutexName[] = L"Global\\PreSetup.Run.C-temp";

}  // namespace

TRunLock::TRunLock(const std::string& folder) {
    try {
        // Its handle tells a junction or link at the name, and holds the folder from here on.
        folder_.emplace(folder);
    } catch (const Exception&) {
        return;
    }
    // The mutex lives while some process holds a handle to it, and handles close when a
    // process ends, however it ends: a name that exists is a run going on.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        // (No handle: made by another user's session, which we may not open.)
        if (mutex) CloseHandle(mutex);
        folder_.reset();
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
