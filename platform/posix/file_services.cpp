// The run-time library's file services over the drive table.
//
// DOS rules that POSIX does not give by itself are kept here: a read-only or open file cannot
// be deleted, a drive's root is never removed, and the bits that the mode cannot hold (hidden,
// system, archive; a directory's read-only) are kept in the extended attribute
// "user.DOSATTRIB" (as "0x<hex>", the form Wine reads) where the file system has extended
// attributes; elsewhere those bits are dropped.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/posix/host.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/share_lock.h"

namespace presetup {

namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr uint16_t kKeptBits = faHidden | faSysFile | faArchive;

bool IsDriveRoot(const std::string& dosPath) { return dos::ExpandFileName(dosPath).size() <= 3; }

bool StatOf(const std::string& dosPath, std::string& host, struct stat& st) {
    const std::optional<std::string> h = dos::ToHostPath(dosPath);
    if (!h) return false;
    host = *h;
    return stat(host.c_str(), &st) == 0;
}

// The bits kept beside the mode. A directory keeps its read-only there too: on DOS it does
// not stop files being made inside, which clearing the write bits would.
uint16_t KeptBitsMask(bool directory) { return directory ? kKeptBits | faReadOnly : kKeptBits; }

uint16_t KeptBits(const std::string& hostPath, bool directory) {
    char text[32] = {};
    const ssize_t n = getxattr(hostPath.c_str(), kAttrName, text, sizeof text - 1);
    if (n <= 0) return 0;
    return static_cast<uint16_t>(std::strtoul(text, nullptr, 16)) & KeptBitsMask(directory);
}

void KeepBits(const std::string& hostPath, uint16_t bits) {
    if (bits == 0) {
        removexattr(hostPath.c_str(), kAttrName);
        return;
    }
    char text[16];
    const int n = std::snprintf(text, sizeof text, "0x%x", bits);
    setxattr(hostPath.c_str(), kAttrName, text, static_cast<size_t>(n), 0);
}

// Whether another stream of this layer holds the file open; an unreadable file cannot be
// asked and counts as free.
bool InUse(const std::string& hostPath) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool used = posix::FileInUse(fd);
    close(fd);
    return used;
}

// Tells the name lookup what this layer changed in a folder.
void Note(const std::string& hostPath, void (*note)(const std::string&, const std::string&)) {
    std::string dir, name;
    posix::SplitLastName(hostPath, dir, name);
    note(dir, name);
}

}  // namespace

namespace posix {

uint16_t DosAttributesOf(const std::string& hostPath, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return KeptBits(hostPath, true) | faDirectory;
    uint16_t attr = KeptBits(hostPath, false);
    if ((st.st_mode & 0222) == 0) attr |= faReadOnly;
    return attr;
}

}  // namespace posix

bool CreateDir(const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(path);
    if (!host || mkdir(host->c_str(), 0777) != 0) return false;
    Note(*host, posix::NoteNameCreated);
    return true;
}

bool RemoveDir(const std::string& path) {
    if (IsDriveRoot(path)) return false;
    const std::optional<std::string> host = dos::ToHostPath(path);
    if (!host || rmdir(host->c_str()) != 0) return false;
    Note(*host, posix::NoteNameRemoved);
    return true;
}

bool DeleteFile(const std::string& path) {
    std::string host;
    struct stat st {};
    if (!StatOf(path, host, st) || S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & 0222) == 0 || InUse(host) || unlink(host.c_str()) != 0) return false;
    Note(host, posix::NoteNameRemoved);
    return true;
}

bool FileExists(const std::string& path) {
    std::string host;
    struct stat st {};
    return StatOf(path, host, st) && !S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(path);
    struct stat st {};
    return host && lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int FileLinkCount(const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(path);
    struct stat st {};
    if (!host || lstat(host->c_str(), &st) != 0) return 0;
    return static_cast<int>(st.st_nlink);
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    const std::optional<std::string> hostFrom = dos::ToHostPath(from);
    const std::optional<std::string> hostTo = dos::ToHostPath(to);
    if (!hostFrom || !hostTo || rename(hostFrom->c_str(), hostTo->c_str()) != 0) return false;
    Note(*hostFrom, posix::NoteNameRemoved);
    Note(*hostTo, posix::NoteNameCreated);
    return true;
}

int64_t HostDiskFree(int drive) {
    const char letter = dos::DriveLetterOfNumber(drive);
    if (letter == 0) return -1;
    const std::optional<std::string> folder = dos::DriveRoot(letter);
    struct statvfs vfs {};
    if (!folder || statvfs(folder->c_str(), &vfs) != 0) return -1;
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t HostDiskFree(int drive, const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(dos::ExpandFileName(path));
    if (host && HostDiskFree(drive) >= 0) {
        std::string folder = *host;
        struct statvfs vfs {};
        for (;;) {
            const size_t slash = folder.find_last_of('/');
            if (slash == std::string::npos) break;
            folder.erase(slash == 0 ? 1 : slash);
            if (statvfs(folder.c_str(), &vfs) == 0)
                return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
            if (folder == "/") break;
        }
    }
    return HostDiskFree(drive);
}

bool FileSetAttr(const std::string& path, uint16_t attr) {
    std::string host;
    struct stat st {};
    if (!StatOf(path, host, st)) return false;
    const bool directory = S_ISDIR(st.st_mode);
    if (!directory) {
        mode_t mode = st.st_mode & 07777;
        if (attr & faReadOnly)
            mode &= ~static_cast<mode_t>(0222);
        else if ((mode & 0222) == 0)
            mode |= S_IWUSR;
        if (chmod(host.c_str(), mode) != 0) return false;
    }
    KeepBits(host, attr & KeptBitsMask(directory));
    return true;
}

int FileGetAttr(const std::string& path) {
    std::string host;
    struct stat st {};
    if (!StatOf(path, host, st)) return -1;
    return posix::DosAttributesOf(host, st);
}

bool FileSetDate(const std::string& path, uint32_t dosDateTime) {
    const int64_t t = DosDateTimeToUnix(dosDateTime);
    const std::optional<std::string> host = dos::ToHostPath(path);
    if (!host || t < 0) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t), 0}};
    return utimensat(AT_FDCWD, host->c_str(), times, 0) == 0;
}

uint32_t FileGetDate(const std::string& path) {
    std::string host;
    struct stat st {};
    if (!StatOf(path, host, st)) return 0;
    return UnixToDosDateTime(st.st_mtime);
}

}  // namespace presetup
