// Files of the host named by host paths (std::filesystem, UTF-8 where they are text), for
// the tools' outputs and spill files: new files of a random name, devices and pipes written
// directly, and the mode bits a program is given.
//
// Needs: nothing but the streams. Guarantees: THostFile owns its descriptor; handles are
// never inherited by started programs; nothing here raises but CreateUniqueHostFile and
// OpenHostDevice, with EFCreateError naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/stream.h"

namespace presetup {

// A file of the host by its descriptor, which it owns. A pipe or a device tells only its
// position when asked to seek.
class THostFile : public TStream {
public:
    // shown: the file's name in messages.
    THostFile(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}
    ~THostFile() override { Close(); }

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    std::string WriteFailure() override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    // False when the last writes could not be completed (errno tells why).
    bool Close();

private:
    int fd_;
    std::string shown_;
    int error_ = 0;    // errno of the last short write
    int64_t pos_ = 0;  // the bytes moved, told by streams that cannot seek
};

// A host path spelt in UTF-8, for messages and for names made from it.
std::string Utf8Of(const std::filesystem::path& path);

// Opens a new file of a random name in folder: prefix, 16 hex digits, ".tmp", readable and
// writable; path is told its name. Messages name it shown (its own path when empty).
std::unique_ptr<THostFile> CreateUniqueHostFile(const std::filesystem::path& folder, const std::string& prefix,
                                                std::filesystem::path& path, const std::string& shown = {});

// For what stands at hostPath and holds no file's bytes (POSIX: a device, a pipe, a FIFO),
// the stream that writes to it: standard output itself when it is that file. nullptr for a
// regular file, a folder, a missing name, and on Windows always.
std::unique_ptr<TStream> OpenHostDevice(const std::string& hostPath);

// Whether a file that is open can be removed from its folder (POSIX), so that a spill file
// leaves nothing behind whatever ends the process; Windows removes it only once closed.
bool HostRemovesOpenFiles();

// POSIX: gives path the permission bits of model (a program like its stub); Windows, or a
// model that cannot be read: nothing.
void CopyHostMode(const std::filesystem::path& model, const std::filesystem::path& path);
// POSIX: path becomes readable, writable and executable by whom the umask allows (a program
// made new); Windows: nothing.
void MakeHostProgram(const std::filesystem::path& path);

}  // namespace presetup
