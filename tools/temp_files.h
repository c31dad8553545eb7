// Temporary files of the arkive commands: an output that replaces its target only once it is
// complete, and a stream that holds its bytes in memory up to a limit and in a temporary
// file beyond it.
//
// Host paths throughout (UTF-8). Every temporary file is removed on every way out, except the
// one a successful Commit renames over its target; on POSIX a stop signal (SIGINT, SIGTERM,
// SIGHUP, and SIGXFSZ at the file size limit, unless ignored or handled elsewhere) removes them
// too before the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/replacing_file.h"
#include "platform/stream.h"

namespace presetup::cli {

class TReplacingOutput {
public:
    // A regular file or a new name: a replacing file (platform/replacing_file.h, the host
    // form) in the target's folder. A device or a pipe (/dev/null, /dev/stdout, a FIFO), and
    // "-" for standard output: written directly, as no file can be lost there.
    // Raises EFCreateError naming the target for a folder that is missing or a target that
    // is a folder.
    explicit TReplacingOutput(const std::string& hostPath);
    ~TReplacingOutput() = default;  // without Commit: the temporary file is removed, the target untouched
    TReplacingOutput(const TReplacingOutput&) = delete;
    TReplacingOutput& operator=(const TReplacingOutput&) = delete;

    TStream& Stream() { return replacing_ ? replacing_->Stream() : *direct_; }
    // True when the target is replaced by a rename (a regular file or a new name).
    bool Replaces() const { return replacing_ != nullptr; }
    // Closes the output and renames it over the target, which keeps its permission bits when
    // it existed. Raises EFCreateError naming the target when that fails.
    void Commit();

private:
    std::filesystem::path target_;  // with links resolved, so that a link keeps pointing at the archive
    std::unique_ptr<TReplacingFile> replacing_;
    std::unique_ptr<TStream> direct_;  // a device, a pipe, standard output
};

// Bytes in memory up to memoryLimit, then in a temporary file of the system's temporary folder.
class TSpillStream : public TStream {
public:
    explicit TSpillStream(int64_t memoryLimit);
    ~TSpillStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;

    bool Spilled() const { return file_ != nullptr; }

private:
    TStream& Current();
    int64_t limit_;
    TMemoryStream memory_;
    std::unique_ptr<TStream> file_;
    std::filesystem::path file_path_;  // the temporary file, where it cannot be removed while open
};

}  // namespace presetup::cli
