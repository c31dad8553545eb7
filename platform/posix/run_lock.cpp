// The run lock on POSIX: flock on the held temporary folder itself.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/run_lock.h"

namespace presetup {

bool TRunLock::MakeFolder(const std::string& folder) { return CreateDir(folder); }

TRunLock::TRunLock(const std::string& folder) {
    try {
        folder_.emplace(folder);
    } catch (const Exception&) {
        return;  // missing, not a folder, or a link
    }
    const int fd = static_cast<int>(folder_->Handle());
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        folder_.reset();
        return;
    }
    int rc;
    do rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
        folder_.reset();
        state_ = TState::Busy;
        return;
    }
    // Any other failure is a file system without such locks (some network file systems):
    // the run goes on unguarded rather than never.
    state_ = TState::Held;
}

TRunLock::~TRunLock() = default;

}  // namespace presetup
