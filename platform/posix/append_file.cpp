// The POSIX append file: O_APPEND, so that one write is one line whoever else appends.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presetup {

TAppendFile::TAppendFile(const std::string& hostPath, bool& notRegular) {
    notRegular = false;
    // Opened without waiting: a FIFO without a reader would hold the caller up for good.
    const int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        notRegular = true;
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = fd;
}

TAppendFile::~TAppendFile() {
    if (IsOpen()) close(static_cast<int>(file_));
}

void TAppendFile::Append(const std::string& bytes) {
    if (!IsOpen()) return;
    [[maybe_unused]] const ssize_t written = write(static_cast<int>(file_), bytes.data(), bytes.size());
}

}  // namespace presetup
