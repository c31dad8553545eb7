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
#include "platform/posix/file_at.h"
#include "platform/posix/host.h"
#include "platform/posix/name_lookup.h"

namespace presetup {

namespace {

// Counts the expanded form, so a relative or unfinished spelling of a root is caught too: "C:\"
// has three characters and is a root, "C:\A" has four and is not.
bool IsDriveRoot(const std::string& dosPath) { return dos::ExpandFileName(dosPath).size() <= 3; }

// Follows symbolic links, so a link that leads nowhere fails like a missing file. host is filled
// before stat runs and stays untouched when the path has no host form; callers use it only after
// true.
bool StatOf(const std::string& dosPath, std::string& host, struct stat& st) {
    const std::optional<std::string> h = dos::ToHostPath(dosPath);
    if (!h) return false;
    host = *h;
    return stat(host.c_str(), &st) == 0;
}

// A missing attribute, or one longer than 31 bytes, makes getxattr return -1, which ParseKeptBits
// turns into no bits at all.
uint16_t KeptBits(const std::string& hostPath, bool directory) {
    char text[32] = {};
    return posix::ParseKeptBits(text, getxattr(hostPath.c_str(), posix::kDosAttrName, text, sizeof text - 1),
                                directory);
}

// Results are ignored on purpose of the callers' contract: where the attribute cannot be stored
// the bits are lost, and the caller still succeeds. No bits means no attribute, which reads back
// as 0 just the same.
void KeepBits(const std::string& hostPath, uint16_t bits) {
    if (bits == 0) {
        removexattr(hostPath.c_str(), posix::kDosAttrName);
        return;
    }
    // Bits 0x22 are stored as the four characters "0x22", without a terminating zero; the reader
    // goes by the length.
    const std::string text = posix::KeptBitsText(bits);
    setxattr(hostPath.c_str(), posix::kDosAttrName, text.data(), text.size(), 0);
}

// Tells the name lookup what this layer changed in a folder.
void Note(const std::string& hostPath, void (*note)(const std::string&, const std::string&)) {
    // Call this only after the host call has succeeded, or the lookup would be told of a change
    // that never happened.
    std::string dir, name;
    posix::SplitLastName(hostPath, dir, name);
    note(dir, name);
}

}  // namespace

namespace posix {

// st must come from a stat that followed links, since getxattr follows them as well. For a file
// one write bit of any class is enough to be writable: 0444 reads as read-only, 0464 does not.
uint16_t DosAttributesOf(const std::string& hostPath, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return KeptBits(hostPath, true) | faDirectory;
    uint16_t attr = KeptBits(hostPath, false);
    if ((st.st_mode & 0222) == 0) attr |= faReadOnly;
    return attr;
}

}  // namespace posix

bool CreateDir(const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(path);
    // The parent must exist and the name must be free, or mkdir fails. The umask narrows 0777.
    if (!host || mkdir(host->c_str(), 0777) != 0) return false;
    Note(*host, posix::NoteNameCreated);
    return true;
}

bool RemoveDir(const std::string& path) {
    // Tested before mapping: on the host a drive's root is an ordinary folder, which rmdir would
    // remove if it were empty.
    if (IsDriveRoot(path)) return false;
    const std::optional<std::string> host = dos::ToHostPath(path);
    if (!host || rmdir(host->c_str()) != 0) return false;
    Note(*host, posix::NoteNameRemoved);
    return true;
}

// StatOf has to run first because it fills in host. It looks through a link, while DeleteFileAt
// looks at the name itself, so a link to a file is removed and its target stays.
bool DeleteFile(const std::string& path) {
    std::string host;
    struct stat st {};
    // A link that leads to a folder, or nowhere, is not deleted by path: as on Windows.
    if (!StatOf(path, host, st) || S_ISDIR(st.st_mode) || !posix::DeleteFileAt(AT_FDCWD, host, false)) return false;
    Note(host, posix::NoteNameRemoved);
    return true;
}

// Whatever is not a folder counts, devices and FIFOs included.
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

// Counts names of the entry itself, not of a link's target. 0 means it could not be looked at;
// above 1, other hard links share the same data.
int FileLinkCount(const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(path);
    struct stat st {};
    if (!host || lstat(host->c_str(), &st) != 0) return 0;
    return static_cast<int>(st.st_nlink);
}

// Uses lstat, so a symbolic link to a FIFO answers false.
bool IsFifoOrSocket(const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(path);
    struct stat st {};
    return host && lstat(host->c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// rename puts the new file in place of an existing one in a single step, but fails between file
// systems. The removal is noted before the creation, so that if both paths are the same name the
// last word is that it exists.
bool RenameReplacing(const std::string& from, const std::string& to) {
    const std::optional<std::string> hostFrom = dos::ToHostPath(from);
    const std::optional<std::string> hostTo = dos::ToHostPath(to);
    if (!hostFrom || !hostTo || rename(hostFrom->c_str(), hostTo->c_str()) != 0) return false;
    Note(*hostFrom, posix::NoteNameRemoved);
    Note(*hostTo, posix::NoteNameCreated);
    return true;
}

// -1 means the drive is unknown or could not be asked, which keeps it apart from a full drive's 0.
int64_t HostDiskFree(int drive) {
    const char letter = dos::DriveLetterOfNumber(drive);
    if (letter == 0) return -1;
    const std::optional<std::string> folder = dos::DriveRoot(letter);
    struct statvfs vfs {};
    if (!folder || statvfs(folder->c_str(), &vfs) != 0) return -1;
    return posix::FreeBytes(vfs);
}

int64_t HostDiskFree(int drive, const std::string& path) {
    const std::optional<std::string> host = dos::ToHostPath(dos::ExpandFileName(path));
    // An unusable drive gives -1 whatever the path says; the last line then repeats that answer.
    if (host && HostDiskFree(drive) >= 0) {
        std::string folder = *host;
        struct statvfs vfs {};
        for (;;) {
            const size_t slash = folder.find_last_of('/');
            if (slash == std::string::npos) break;
            // Cuts one name per round until a folder answers, so the target need not exist yet:
            // for "/mnt/a/b/f" it asks "/mnt/a/b", then "/mnt/a". A slash at index 0 is kept, so
            // "/a" becomes "/" and not an empty string.
            folder.erase(slash == 0 ? 1 : slash);
            if (statvfs(folder.c_str(), &vfs) == 0) return posix::FreeBytes(vfs);
            // Without this stop "/" would be cut to "/" for ever.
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
    // A folder's mode is left alone; its read-only goes into the kept bits below. For a file, 0664
    // made read-only becomes 0444, and clearing that gives 0644, as only the owner's write bit
    // returns.
    if (!directory && chmod(host.c_str(), posix::ModeForAttributes(st.st_mode, attr)) != 0) return false;
    KeepBits(host, attr & posix::KeptBitsMask(directory));
    return true;
}

// Attributes are 16 bits wide, so a real result is never negative and cannot be confused with -1.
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
    // UTIME_OMIT leaves the access time as it is; only the second entry, the modification time, is
    // set.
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
