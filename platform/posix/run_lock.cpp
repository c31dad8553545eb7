// The run lock on POSIX: flock on the temporary folder itself.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/run_lock.h"

namespace presetup {

TRunLock::TRunLock(const std::string& folder) {
    const auto host = dos::ToHostPath(folder);
    if (!host) return;
    const int fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return;
    }
    int rc;
    do rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
        close(fd);
        state_ = TState::Busy;
        return;
    }
    // Any other failure is a file system without such locks (some network file systems):
    // the run goes on unguarded rather than never.
    handle_ = fd;
    state_ = TState::Held;
}

TRunLock::~TRunLock() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace presetup
