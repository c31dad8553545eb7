// File streams on POSIX descriptors, with the class library's open modes and share rules.
//
// Only regular files are opened for data: a FIFO, a device or a socket at a name is refused
// (and a FIFO cannot hold the open up). fmCreate replaces a symbolic link, FIFO or device at
// its name with a new file, made exclusively, as extracting tools do: nothing is written
// through a link.
//
// Windows refuses to open a read-only file for writing, even for an administrator; root on
// POSIX would not be refused, so the write bits are tested here and the DOS rule holds for
// every user. fmCreate opens read/write and denies all others, as the class library's create
// does; the file is emptied only after its share test passed, so creating a file that another
// stream holds open leaves that file's bytes alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/share_lock.h"

namespace presetup {

namespace {

constexpr uint16_t kAccessMask = 0x0003, kShareMask = 0x00F0;
constexpr uint16_t kShareDenyRead = 0x0030;

posix::TShareRequest RequestFor(uint16_t mode) {
    posix::TShareRequest r;
    if (mode == fmCreate) {
        r.read = r.write = r.denyRead = r.denyWrite = true;
        return r;
    }
    const uint16_t access = mode & kAccessMask;
    r.read = access == fmOpenRead || access == fmOpenReadWrite;
    r.write = access == fmOpenWrite || access == fmOpenReadWrite;
    switch (mode & kShareMask) {
    case fmShareExclusive: r.denyRead = r.denyWrite = true; break;
    case fmShareDenyWrite: r.denyWrite = true; break;
    case kShareDenyRead: r.denyRead = true; break;
    default: break;  // compatibility mode and deny-none share with everyone
    }
    return r;
}

// Reads or writes until count bytes moved, the end, or an error; a pipe or terminal may
// deliver less per call than a caller's ReadBuffer needs in one.
template <typename Op>
int32_t MoveAll(int fd, int32_t count, Op op) {
    if (fd < 0 || count <= 0) return 0;
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = op(fd, done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t ReadFd(int fd, void* buffer, int32_t count) {
    return MoveAll(fd, count,
                   [buffer](int f, int32_t at, size_t n) { return read(f, static_cast<char*>(buffer) + at, n); });
}

int32_t WriteFd(int fd, const void* buffer, int32_t count) {
    return MoveAll(fd, count, [buffer](int f, int32_t at, size_t n) {
        return write(f, static_cast<const char*>(buffer) + at, n);
    });
}

int Whence(SeekOrigin origin) {
    switch (origin) {
    case SeekOrigin::soCurrent: return SEEK_CUR;
    case SeekOrigin::soEnd: return SEEK_END;
    default: return SEEK_SET;
    }
}

// Closes a descriptor on every way out of the constructor until it is handed over.
class TFdGuard {
public:
    explicit TFdGuard(int fd) : fd_(fd) {}
    ~TFdGuard() {
        if (fd_ >= 0) close(fd_);
    }
    TFdGuard(const TFdGuard&) = delete;
    TFdGuard& operator=(const TFdGuard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool SetMTime(int fd, uint32_t dosDateTime) {
    const int64_t t = DosDateTimeToUnix(dosDateTime);
    if (fd < 0 || t < 0) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t), 0}};
    return futimens(fd, times) == 0;
}

}  // namespace

TFileStream::TFileStream(const std::string& dosPath, uint16_t mode) : name_(dosPath), handle_(-1) {
    const std::optional<std::string> host = dos::ToHostPath(dosPath);
    if (!host) {
        if (mode == fmCreate) throw MakeFCreateError(dosPath, "no such drive");
        throw MakeFOpenError(dosPath, "no such drive");
    }
    Open(THostPath{*host}, mode);
}

TFileStream::TFileStream(const THostPath& hostPath, uint16_t mode) : name_(hostPath.Native), handle_(-1) {
    Open(hostPath, mode);
}

void TFileStream::Open(const THostPath& hostPath, uint16_t mode) {
    const bool create = mode == fmCreate;
    auto fail = [&](const std::string& reason) {
        if (create) throw MakeFCreateError(name_, reason);
        throw MakeFOpenError(name_, reason);
    };
    const std::string& host = hostPath.Native;
    if (host.empty()) fail(std::strerror(ENOENT));

    const posix::TShareRequest request = RequestFor(mode);
    struct stat st {};
    bool existed = lstat(host.c_str(), &st) == 0;
    if (existed && create && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A symbolic link, a FIFO or a device at the name: the new file replaces it, never
        // writes through it (the link's target, wherever it is, stays as it was).
        if (unlink(host.c_str()) != 0) fail(std::strerror(errno));
        existed = false;
    }
    if (existed && S_ISLNK(st.st_mode) && stat(host.c_str(), &st) != 0) fail(std::strerror(errno));
    if (existed) {
        if (S_ISDIR(st.st_mode)) fail("is a directory");
        if (!S_ISREG(st.st_mode)) fail("is not a regular file");
        if (request.write && (st.st_mode & 0222) == 0) fail("the file is read-only");
    } else if (!create) {
        fail(std::strerror(errno));
    }

    // Descriptors are always readable so that they can hold the share locks. Non-blocking
    // for the open only, so that a FIFO put in a file's place cannot hold the program up;
    // a created file is made exclusively where nothing stood and is never reached through
    // a link.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (request.write ? O_RDWR : O_RDONLY);
    if (create) flags |= O_NOFOLLOW | (existed ? 0 : O_CREAT | O_EXCL);
    int raw = open(host.c_str(), flags, 0666);
    if (raw < 0 && errno == EACCES && !request.read) {
        // A file its owner may write but not read: opened without share rules.
        raw = open(host.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    }
    TFdGuard fd(raw);
    if (fd.get() < 0) fail(std::strerror(errno));
    // What was opened is what counts: the name may have changed since it was looked at.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) fail("is not a regular file");
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (!existed) {
        std::string dir, name;
        posix::SplitLastName(host, dir, name);
        posix::NoteNameCreated(dir, name);
    }
    if (!posix::AcquireShare(fd.get(), request)) fail("the file is in use by another program");
    if (create && ftruncate(fd.get(), 0) != 0) fail(std::strerror(errno));
    handle_ = fd.release();
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
}

bool TFileStream::IsOpen() const { return handle_ >= 0; }

int32_t TFileStream::Read(void* buffer, int32_t count) { return ReadFd(static_cast<int>(handle_), buffer, count); }

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    errno = 0;
    const int32_t n = WriteFd(static_cast<int>(handle_), buffer, count);
    if (n < count) write_error_ = static_cast<unsigned long>(errno != 0 ? errno : EIO);
    return n;
}

std::string TFileStream::WriteFailure() {
    return write_error_ == 0 ? std::string() : name_ + " (" + std::strerror(static_cast<int>(write_error_)) + ")";
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    if (handle_ < 0) return -1;
    return lseek(static_cast<int>(handle_), static_cast<off_t>(offset), Whence(origin));
}

int64_t TFileStream::Size() {
    struct stat st {};
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return 0;
    return st.st_size;
}

bool TFileStream::SetDosDateTime(uint32_t dosDateTime) { return SetMTime(static_cast<int>(handle_), dosDateTime); }

int32_t THandleStream::Read(void* buffer, int32_t count) {
    const int32_t n = ReadFd(static_cast<int>(handle_), buffer, count);
    pos_ += n;
    return n;
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
    const int32_t n = WriteFd(static_cast<int>(handle_), buffer, count);
    pos_ += n;
    return n;
}

int64_t THandleStream::Seek(int64_t offset, SeekOrigin origin) {
    const off_t at = lseek(static_cast<int>(handle_), static_cast<off_t>(offset), Whence(origin));
    if (at >= 0) return pos_ = at;
    // A pipe or terminal: only the position itself can be told.
    return offset == 0 && origin == SeekOrigin::soCurrent ? pos_ : -1;
}

}  // namespace presetup
