// File streams on POSIX descriptors, with the class library's open modes and share rules
// (opened by posix::OpenFileAt, which keeps those rules for every open of this layer).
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
#include "platform/posix/file_at.h"
#include "platform/posix/host.h"
#include "platform/posix/name_lookup.h"

namespace presetup {

namespace {

// Reads or writes until count bytes moved, the end, or an error; a pipe or terminal may
// deliver less per call than a caller's ReadBuffer needs in one.
template <typename Op>
int32_t MoveAll(int fd, int32_t count, Op op) {
    // A closed stream's handle of -1 ends here without a system call, so errno is not touched;
    // TFileStream::Write relies on that.
    if (fd < 0 || count <= 0) return 0;
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = op(fd, done, static_cast<size_t>(count - done));
        // A signal arrived before anything moved, so the same piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end and a negative result an error. Either way the bytes already moved are
        // reported, and errno stays as the failing call left it.
        if (n <= 0) break;
        // With count 10 and a pipe that delivers 4, the next round asks for 6 bytes at offset 4.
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

// The access time is left out of the change. A date that converts to a negative time is refused.
bool SetMTime(int fd, uint32_t dosDateTime) {
    const int64_t t = DosDateTimeToUnix(dosDateTime);
    if (fd < 0 || t < 0) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t), 0}};
    return futimens(fd, times) == 0;
}

}  // namespace

// name_ keeps the DOS spelling for error messages, while the file is opened by its host path.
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

// Runs inside the constructors, so a throw here means the destructor will not run. Nothing leaks,
// because handle_ takes the descriptor only after success.
void TFileStream::Open(const THostPath& hostPath, uint16_t mode) {
    std::string reason;
    bool created = false;
    const int fd = posix::OpenFileAt(AT_FDCWD, hostPath.Native, mode, posix::TFollow::Links, reason, created);
    if (fd < 0) {
        if (mode == fmCreate) throw MakeFCreateError(name_, reason);
        throw MakeFOpenError(name_, reason);
    }
    handle_ = fd;
    // Emptying an existing file adds no name to the folder, so only a newly made one is noted.
    if (created) {
        std::string dir, name;
        posix::SplitLastName(hostPath.Native, dir, name);
        posix::NoteNameCreated(dir, name);
    }
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    // Makes a second Close, such as the destructor's, do nothing; otherwise it could close a
    // descriptor number that has since been given to another file.
    handle_ = -1;
}

bool TFileStream::IsOpen() const { return handle_ >= 0; }

int32_t TFileStream::Read(void* buffer, int32_t count) { return ReadFd(static_cast<int>(handle_), buffer, count); }

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    // Cleared so that a short write without a system error, as on a closed stream, is told from a
    // real one and recorded as EIO.
    errno = 0;
    const int32_t n = WriteFd(static_cast<int>(handle_), buffer, count);
    // A later successful write does not clear this, so a caller may write many blocks and ask
    // WriteFailure once at the end.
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

// Asks the descriptor, so the stream's position does not move. 0 also stands for a closed stream.
int64_t TFileStream::Size() {
    struct stat st {};
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return 0;
    return st.st_size;
}

// Call it after the last write, since writing sets the modification time anew.
bool TFileStream::SetDosDateTime(uint32_t dosDateTime) { return SetMTime(static_cast<int>(handle_), dosDateTime); }

// Decides by content, not by name: "#!" or the ELF mark at the start. The content must therefore
// be written first. True also covers a file that is no program and was left as it is; false means
// a system call failed.
bool TFileStream::MarkExecutableIfProgram() {
    const int fd = static_cast<int>(handle_);
    unsigned char head[4] = {};
    // pread leaves the stream's position where the writer had it.
    const ssize_t got = pread(fd, head, sizeof head, 0);
    if (got < 0) return false;
    const bool script = got >= 2 && head[0] == '#' && head[1] == '!';
    // The literal is in two parts because E is a hex digit: in one piece the escape would run on
    // as \x7FE.
    const bool elf = got == 4 && std::memcmp(head,
                                             "\x7F"
                                             "ELF",
                                             4) == 0;
    if (!script && !elf) return true;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    // Adds execute bits only where the umask allows them: 0644 under umask 022 becomes 0755, and
    // 0600 under 077 becomes 0700.
    return fchmod(fd, (st.st_mode & 07777) | (0111 & ~posix::CurrentUmask())) == 0;
}

int32_t THandleStream::Read(void* buffer, int32_t count) {
    const int32_t n = ReadFd(static_cast<int>(handle_), buffer, count);
    // Counted here because a pipe or terminal has no position to ask for; Seek falls back on this
    // count.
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
    // Where the descriptor can seek, the system's answer replaces the running count, so the two
    // cannot drift apart.
    if (at >= 0) return pos_ = at;
    // A pipe or terminal: only the position itself can be told.
    return offset == 0 && origin == SeekOrigin::soCurrent ? pos_ : -1;
}

}  // namespace presetup
