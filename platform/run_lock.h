// One bootstrapper at a time on a temporary folder, and only on a folder of the user's own; the
// folder checked is held (held_folder.h) for as long as the lock, so the run works in the
// folder it checked, whatever becomes of the folder's name meanwhile.
//
// POSIX: the folder is opened without following a symbolic link and must be a directory owned
// by this user; the open folder is then locked with flock, which the system drops when the
// process ends, however it ends. Windows: the folder's handle must not be a reparse point (a
// junction or link), and is held without FILE_SHARE_DELETE; the lock is a named mutex in the
// global namespace, so that every session shares it; a second lock is refused in the same
// process too. Once held, the folder's owner and ACL are checked there
// (platform/win32/folder_rights.h): another account's folder is refused, one of the user's own
// that other accounts may write in is made private first.
// Guarantees: nothing here raises; the lock and the folder are held while the object lives,
// and never inherited by started programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/held_folder.h"

namespace presetup {

class TRunLock {
public:
    enum class TState {
        Held,     // this process runs on the folder now
        Busy,     // another process holds the lock
        Refused,  // missing, not a directory, a link, or not the user's own: not to be used
    };

    // Makes the run's folder (a DOS path) when it is missing; true when it was made. Windows
    // gives it the private ACL from the start; POSIX makes it as CreateDir does.
    static bool MakeFolder(const std::string& folder);

    // Takes the lock for the folder (a DOS path).
    explicit TRunLock(const std::string& folder);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    TState State() const { return state_; }
    // The folder checked, held; nullptr unless the lock is Held.
    const THeldFolder* Folder() const { return state_ == TState::Held ? &*folder_ : nullptr; }
    // What the lock changed or accepted about the folder that the run's log should say; ""
    // when nothing.
    const std::string& Note() const { return note_; }

private:
    TState state_ = TState::Refused;
    std::optional<THeldFolder> folder_;
    intptr_t handle_ = -1;  // Windows: the mutex
    std::string note_;
};

}  // namespace presetup
