// Opening, deleting and giving attributes to files relative to a folder's descriptor.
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
#include "platform/posix/file_at.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/posix/share_lock.h"

namespace presetup::posix {

namespace {

constexpr uint16_t kAccessMask = 0x0003, kShareMask = 0x00F0;
constexpr uint16_t kShareDenyRead = 0x0030;
constexpr uint16_t kKeptBits = faHidden | faSysFile | faArchive;

TShareRequest RequestFor(uint16_t mode) {
    TShareRequest r;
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

// Closes a descriptor on every way out until it is handed over.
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

// Whether another stream of this layer holds the file open; an unreadable file cannot be
// asked and counts as free.
bool InUseAt(int dirFd, const std::string& name) {
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return false;
    const bool used = FileInUse(fd);
    close(fd);
    return used;
}

}  // namespace

int OpenFileAt(int dirFd, const std::string& name, uint16_t mode, TFollow follow, std::string& reason, bool& created) {
    created = false;
    auto fail = [&](const std::string& why) {
        reason = why;
        return -1;
    };
    if (name.empty()) return fail(std::strerror(ENOENT));
    const bool create = mode == fmCreate;
    const bool noFollow = create || follow == TFollow::Never;
    const TShareRequest request = RequestFor(mode);
    struct stat st {};
    bool existed = fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && create && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A symbolic link, a FIFO or a device at the name: the new file replaces it, never
        // writes through it (the link's target, wherever it is, stays as it was).
        if (unlinkat(dirFd, name.c_str(), 0) != 0) return fail(std::strerror(errno));
        existed = false;
    }
    if (existed && S_ISLNK(st.st_mode)) {
        if (noFollow) return fail("is a symbolic link");
        if (fstatat(dirFd, name.c_str(), &st, 0) != 0) return fail(std::strerror(errno));
    }
    if (existed) {
        if (S_ISDIR(st.st_mode)) return fail("is a directory");
        if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
        if (request.write && (st.st_mode & 0222) == 0) return fail("the file is read-only");
    } else if (!create) {
        return fail(std::strerror(errno));
    }

    // Descriptors are always readable so that they can hold the share locks. Non-blocking
    // for the open only, so that a FIFO put in a file's place cannot hold the program up;
    // a created file is made exclusively where nothing stood and is never reached through
    // a link.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (request.write ? O_RDWR : O_RDONLY);
    if (noFollow) flags |= O_NOFOLLOW;
    if (create && !existed) flags |= O_CREAT | O_EXCL;
    int raw = openat(dirFd, name.c_str(), flags, 0666);
    if (raw < 0 && errno == EACCES && !request.read) {
        // A file its owner may write but not read: opened without share rules.
        raw = openat(dirFd, name.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    }
    TFdGuard fd(raw);
    if (fd.get() < 0) return fail(errno == ELOOP && noFollow ? "is a symbolic link" : std::strerror(errno));
    created = create && !existed;
    // What was opened is what counts: the name may have changed since it was looked at.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("is not a regular file");
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (!AcquireShare(fd.get(), request)) return fail("the file is in use by another program");
    if (create && ftruncate(fd.get(), 0) != 0) return fail(std::strerror(errno));
    return fd.release();
}

bool DeleteFileAt(int dirFd, const std::string& name, bool clearReadOnly) {
    struct stat st {};
    if (name.empty() || fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (S_ISLNK(st.st_mode)) return unlinkat(dirFd, name.c_str(), 0) == 0;
    const bool readOnly = (st.st_mode & 0222) == 0;
    if (readOnly && !clearReadOnly) return false;
    return !InUseAt(dirFd, name) && unlinkat(dirFd, name.c_str(), 0) == 0;
}

uint16_t KeptBitsMask(bool directory) { return directory ? kKeptBits | faReadOnly : kKeptBits; }

uint16_t ParseKeptBits(const char* text, long n, bool directory) {
    if (n <= 0) return 0;
    const std::string s(text, static_cast<size_t>(n));
    return static_cast<uint16_t>(std::strtoul(s.c_str(), nullptr, 16)) & KeptBitsMask(directory);
}

std::string KeptBitsText(uint16_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", bits);
    return text;
}

mode_t ModeForAttributes(mode_t mode, uint16_t attributes) {
    mode &= 07777;
    if (attributes & faReadOnly) return mode & ~static_cast<mode_t>(0222);
    return (mode & 0222) == 0 ? mode | S_IWUSR : mode;
}

uint16_t DosAttributesOfFd(int fd, const struct stat& st) {
    const bool directory = S_ISDIR(st.st_mode);
    char text[32] = {};
    uint16_t attr = ParseKeptBits(text, fgetxattr(fd, kDosAttrName, text, sizeof text - 1), directory);
    if (directory) return attr | faDirectory;
    return (st.st_mode & 0222) == 0 ? attr | faReadOnly : attr;
}

bool SetDosAttributesOfFd(int fd, uint16_t attributes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const bool directory = S_ISDIR(st.st_mode);
    if (!directory && fchmod(fd, ModeForAttributes(st.st_mode, attributes)) != 0) return false;
    const uint16_t bits = attributes & KeptBitsMask(directory);
    if (bits == 0) {
        fremovexattr(fd, kDosAttrName);
        return true;
    }
    const std::string text = KeptBitsText(bits);
    fsetxattr(fd, kDosAttrName, text.data(), text.size(), 0);
    return true;
}

}  // namespace presetup::posix
