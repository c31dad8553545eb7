// The run lock on Windows: the held temporary folder, a named mutex whose handle is kept
// while the lock is held, and the folder's rights checked under it.
#include <windows.h>

#include "platform/exceptions.h"
#include "platform/run_lock.h"
#include "platform/win32/folder_rights.h"
#include "platform/win32/host.h"

namespace presetup {

namespace {

// One name for the one temporary folder every bootstrapper uses.
constexpr wchar_t kMutexName[] = L"Global\\PreSetup.Run.C-temp";

// Checks the folder's owner and ACL, making it private where it must be; false: refused.
bool SecureRunFolder(const std::wstring& path, std::string& note) {
    const auto open = [&](DWORD access) {
        return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE handle = open(READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
    // Without WRITE_DAC (a folder of SYSTEM or Administrators, a run without elevation): read
    // it only.
    if (handle == INVALID_HANDLE_VALUE) handle = open(READ_CONTROL | FILE_READ_ATTRIBUTES);
    const win32::THandle folder(handle);
    if (!folder.Valid()) return false;
    switch (win32::SecureFolder(folder.Get())) {
    case win32::TFolderRights::Private: return true;
    case win32::TFolderRights::MadePrivate:
        note = "C:\\temp was open to other accounts: made private (the user, SYSTEM and Administrators only)";
        return true;
    case win32::TFolderRights::Open:
        note = "C:\\temp is open to other accounts and owned by SYSTEM or Administrators: used as it is";
        return true;
    case win32::TFolderRights::Refused: break;
    }
    return false;
}

}  // namespace

bool TRunLock::MakeFolder(const std::string& folder) {
    const auto host = win32::HostPath(folder);
    return host && win32::CreatePrivateFolder(*host);
}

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
    // Under the lock, so that two runs never change the folder's ACL at once. (The held folder
    // cannot be renamed or replaced meanwhile: its name still leads to it.)
    const auto host = win32::HostPath(folder);
    if (!host || !SecureRunFolder(*host, note_)) {
        CloseHandle(mutex);
        folder_.reset();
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
