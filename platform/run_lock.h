// One bootstrapper at a time on a temporary folder, and only on a folder of the user's own.
//
// POSIX: the folder is opened without following a symbolic link and must be a directory owned
// by this user; it is then locked with flock, which the system drops when the process ends,
// however it ends. Windows: the folder must not be a reparse point (a junction or link), and
// the lock is a named mutex in the global namespace, so that every session shares it; a
// second lock is refused in the same process too.
// Guarantees: nothing here raises; the lock is held while the object lives, and is never
// inherited by started programs.
#pragma once

#include <cstdint>
#include <string>

namespace presetup {

class TRunLock {
public:
    enum class TState {
        Held,     // this process runs on the folder now
        Busy,     // another process holds the lock
        Refused,  // missing, not a directory, a link, or not the user's own: not to be used
    };

    // Takes the lock for the folder (a DOS path).
    explicit TRunLock(const std::string& folder);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    TState State() const { return state_; }

private:
    TState state_ = TState::Refused;
    intptr_t handle_ = -1;  // POSIX: the folder's descriptor; Windows: the mutex
};

}  // namespace presetup
