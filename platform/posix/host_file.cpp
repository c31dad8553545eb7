// The POSIX side of the host files: the system's descriptor calls, devices written directly,
// and mode bits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/host_fd.h"
#include "platform/host_file.h"
#include "platform/posix/host.h"

namespace presetup {

namespace hostfd {

// Passes descriptor calls straight to the system, leaving errno for the caller, and adds device
// output and mode bits. CreateNew fails if the path exists; Read and Write may move fewer bytes
// than asked.
int CreateNew(const std::filesystem::path& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int Read(int fd, void* buffer, int32_t count) { return static_cast<int>(read(fd, buffer, static_cast<size_t>(count))); }
int Write(int fd, const void* buffer, int32_t count) {
    return static_cast<int>(write(fd, buffer, static_cast<size_t>(count)));
}
int64_t Seek(int fd, int64_t offset, int whence) { return lseek(fd, static_cast<off_t>(offset), whence); }
int Close(int fd) { return close(fd); }

}  // namespace hostfd

std::unique_ptr<TStream> OpenHostDevice(const std::string& hostPath) {
    struct stat target {};
    // A null result means the path is missing, a regular file or a folder, not a failed open,
    // which throws.
    if (stat(hostPath.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) return nullptr;
    struct stat out {};
    // Equal device and inode mean standard output already leads to this target, so its descriptor
    // is used instead of a second one.
    if (fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == target.st_dev && out.st_ino == target.st_ino)
        return std::make_unique<THandleStream>(STDOUT_FILENO);
    const int fd = open(hostPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw MakeFCreateError(hostPath, std::strerror(errno));
    return std::make_unique<THostFile>(fd, hostPath);
}

bool HostRemovesOpenFiles() { return true; }

void CopyHostMode(const std::filesystem::path& model, const std::filesystem::path& path) {
    struct stat st {};
    // The mask drops the file type: 0100755 becomes 0755.
    if (stat(model.c_str(), &st) == 0) chmod(path.c_str(), st.st_mode & 07777);
}

void MakeHostProgram(const std::filesystem::path& path) {
    // Unlike open, chmod ignores the umask, so it is applied here: 022 gives 0755.
    chmod(path.c_str(), 0777 & ~posix::CurrentUmask());
}

}  // namespace presetup
