// The Windows side of the host files: the C run-time's descriptor calls, binary and never
// inherited. Windows keeps no mode bits and writes no device by a path.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/host_fd.h"
#include "platform/host_file.h"

namespace presetup {

namespace hostfd {

int CreateNew(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int Read(int fd, void* buffer, int32_t count) { return _read(fd, buffer, static_cast<unsigned>(count)); }
int Write(int fd, const void* buffer, int32_t count) { return _write(fd, buffer, static_cast<unsigned>(count)); }
int64_t Seek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
int Close(int fd) { return _close(fd); }

}  // namespace hostfd

std::unique_ptr<TStream> OpenHostDevice(const std::string&) { return nullptr; }

bool HostRemovesOpenFiles() { return false; }

void CopyHostMode(const std::filesystem::path&, const std::filesystem::path&) {}

void MakeHostProgram(const std::filesystem::path&) {}

}  // namespace presetup
