// THostFile and the new files of a random name, over the host's descriptor calls.
#include "platform/host_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/exceptions.h"
#include "platform/host_fd.h"

namespace presetup {

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

int32_t THostFile::Read(void* buffer, int32_t count) {
    for (;;) {
        const int n = hostfd::Read(fd_, buffer, count);
        if (n >= 0) {
            pos_ += n;
            return n;
        }
        if (errno != EINTR) return 0;
    }
}

int32_t THostFile::Write(const void* buffer, int32_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int n = hostfd::Write(fd_, p + done, count - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error_ = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    pos_ += done;
    return done;
}

std::string THostFile::WriteFailure() {
    return error_ == 0 ? std::string() : shown_ + " (" + std::strerror(error_) + ")";
}

int64_t THostFile::Seek(int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::soBeginning ? SEEK_SET
                       : origin == SeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
    const int64_t at = hostfd::Seek(fd_, offset, whence);
    if (at >= 0) return pos_ = at;
    // A pipe or a device: only the position itself can be told.
    return offset == 0 && origin == SeekOrigin::soCurrent ? pos_ : -1;
}

bool THostFile::Close() {
    if (fd_ < 0) return true;
    const bool ok = hostfd::Close(fd_) == 0;
    fd_ = -1;
    return ok;
}

std::unique_ptr<THostFile> CreateUniqueHostFile(const std::filesystem::path& folder, const std::string& prefix,
                                                std::filesystem::path& path, const std::string& shown) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(random()));
        path = folder / (prefix + suffix);
        const int fd = hostfd::CreateNew(path);
        if (fd >= 0) return std::make_unique<THostFile>(fd, shown.empty() ? Utf8Of(path) : shown);
        if (errno != EEXIST || attempt == 100) throw MakeFCreateError(Utf8Of(path), std::strerror(errno));
    }
}

}  // namespace presetup
