// The descriptor calls behind THostFile (platform/host_file.h), one set per host: the C
// run-time's on Windows, the system's on POSIX. errno tells a failure.
#pragma once

#include <cstdint>
#include <filesystem>

namespace presetup::hostfd {

// Creates path, which must not exist, for reading and writing; -1 on failure.
int CreateNew(const std::filesystem::path& path);
int Read(int fd, void* buffer, int32_t count);
int Write(int fd, const void* buffer, int32_t count);
// whence as SEEK_SET, SEEK_CUR, SEEK_END.
int64_t Seek(int fd, int64_t offset, int whence);
int Close(int fd);

}  // namespace presetup::hostfd
