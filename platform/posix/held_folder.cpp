// A held folder on POSIX: a descriptor opened O_DIRECTORY | O_NOFOLLOW, and every name inside
// it reached through the *at calls relative to it, links never followed.
#include "platform/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/posix/file_at.h"
#include "platform/posix/host.h"
#include "platform/posix/name_lookup.h"

namespace presetup {

namespace {

// Binds later operations to a folder's descriptor, so they keep acting on that folder even if its
// path is renamed meanwhile. Most operations that take a name run the same course: IsFolderName
// tests it, HostNameIn turns the DOS spelling into a host name, and a call relative to handle_
// acts on that. When a name appears or goes, the lookup cache is told afterwards, so its kept
// listing stays current without being read again. Opening and creating throw on failure; the
// queries and changes report it by their result.
int AsFd(intptr_t handle) { return static_cast<int>(handle); }

// The reason an open of a folder failed, in the words of the other services.
std::string FolderFailure(int error) {
    if (error == ELOOP) return "is a symbolic link";
    if (error == ENOTDIR) return "is not a folder";
    return std::strerror(error);
}

// O_NOFOLLOW guards only the last component: links earlier in a path given with AT_FDCWD are still
// followed. O_CLOEXEC keeps the descriptor out of programs started later.
int OpenFolderAt(int dirFd, const std::string& host) {
    return openat(dirFd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The host name a DOS name stands for in the folder fd holds: the exact spelling when it
// exists, else the smallest one that folds to it, else the spelling (for a new name).
std::string HostNameIn(int fd, const std::string& name) {
    const std::string spelled = dos::Cp1252ToUtf8(name);
    struct stat st {};
    // A dangling link counts as existing, since the link itself is examined. With only Setup.EXE
    // in the folder, SETUP.exe misses here and the folded lookup gives Setup.EXE.
    if (fstatat(fd, spelled.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return spelled;
    const std::string found = posix::FindNameNoCaseAt(fd, name);
    return found.empty() ? spelled : found;
}

}  // namespace

THeldFolder::THeldFolder(const std::string& dosPath) : handle_(-1), dos_path_(FolderPath(dosPath)) {
    const std::optional<std::string> host = dos::ToHostPath(dosPath);
    if (!host) throw MakeFOpenError(dosPath, "no such drive");
    const int fd = OpenFolderAt(AT_FDCWD, *host);
    if (fd < 0) throw MakeFOpenError(dosPath, FolderFailure(errno));
    handle_ = fd;
    host_path_.Native = *host;
}

THeldFolder::THeldFolder(const THostPath& hostPath)
    : handle_(-1), dos_path_(FolderPath(dos::FromHostPath(hostPath.Native))) {
    // A backslash inside a name would read as a separator in the DOS path.
    const std::string& host = hostPath.Native;
    // Kept only when the DOS path cannot speak the host path faithfully. It ends in one slash:
    // /srv/a\b becomes /srv/a\b/, while / stays as it is.
    if (!dos::Utf8ToCp1252(host) || host.find('\\') != std::string::npos)
        shown_ = host.empty() || host.back() != '/' ? host + '/' : host;
    const int fd = OpenFolderAt(AT_FDCWD, host);
    if (fd < 0) throw MakeFOpenError(host, FolderFailure(errno));
    handle_ = fd;
    host_path_ = hostPath;
}

// Makes each missing folder from the top down, then holds the last: /a/b/c tries /a, /a/b and
// /a/b/c. The search starts at 1 so the leading slash yields no empty name.
THeldFolder THeldFolder::Made(const THostPath& hostPath) {
    const std::string& host = hostPath.Native;
    int failure = 0;
    for (size_t end = host.find('/', 1);; end = host.find('/', end + 1)) {
        const std::string folder = host.substr(0, end);
        // A refusal is only remembered, because the folder may be usable all the same; the open at
        // the end decides. Prefixes ending in a slash, as from a doubled or trailing one, are
        // skipped.
        if (!folder.empty() && folder.back() != '/' && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            failure = errno;
        // Tested after mkdir so that the whole path, cut at npos, gets its turn too.
        if (end == std::string::npos) break;
    }
    // A link given as the folder is the caller's own choice: the folder it leads to is held.
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        // The resolved path holds no links, so the constructor's O_NOFOLLOW accepts it. A dangling
        // link cannot be resolved and goes on to the open below, which refuses it.
        if (realpath(host.c_str(), resolved)) return THeldFolder(THostPath{resolved});
    }
    try {
        return THeldFolder(hostPath);
    } catch (const EFOpenError&) {
        // With no mkdir refusal the open's own error stands; otherwise the refusal is the better
        // explanation.
        if (failure == 0) throw;
        throw MakeFCreateError(host, std::strerror(failure));
    }
}

int64_t THeldFolder::FreeSpace() const {
    struct statvfs vfs {};
    return fstatvfs(AsFd(handle_), &vfs) == 0 ? posix::FreeBytes(vfs) : -1;
}

void THeldFolder::Close() {
    // Resetting the handle makes a second call harmless; the system may by then have given the
    // same number to another file.
    if (handle_ >= 0) close(AsFd(handle_));
    handle_ = -1;
}

THostPath THeldFolder::HostPathOf(const std::string& name) const {
    // The name is looked up through the descriptor, but the folder part is the path recorded at
    // opening, which does not follow a later move.
    return THostPath{posix::JoinHost(host_path_.Native, HostNameIn(AsFd(handle_), name))};
}

THeldFolder THeldFolder::OpenFolder(const std::string& name) const {
    if (!IsFolderName(name)) throw MakeFOpenError(PathOf(name), kNotAName);
    const std::string host = HostNameIn(AsFd(handle_), name);
    const int fd = OpenFolderAt(AsFd(handle_), host);
    if (fd < 0) throw MakeFOpenError(PathOf(name), FolderFailure(errno));
    // The child records the spelling found on disk in its host path, not the one asked for.
    return Sub(fd, name, THostPath{posix::JoinHost(host_path_.Native, host)});
}

THeldFolder THeldFolder::CreateFolder(const std::string& name, bool* created) const {
    // Cleared before anything can throw, so the caller never reads a stale value.
    if (created) *created = false;
    if (!IsFolderName(name)) throw MakeFCreateError(PathOf(name), kNotAName);
    const std::string host = HostNameIn(AsFd(handle_), name);
    if (mkdirat(AsFd(handle_), host.c_str(), 0777) == 0) {
        posix::NoteNameCreatedAt(AsFd(handle_), host);
        if (created) *created = true;
    } else if (errno != EEXIST) {
        // EEXIST is no failure here: an existing folder is opened below, and a file or link of
        // that name is refused there.
        throw MakeFCreateError(PathOf(name), std::strerror(errno));
    }
    const int fd = OpenFolderAt(AsFd(handle_), host);
    if (fd < 0) throw MakeFCreateError(PathOf(name), FolderFailure(errno));
    return Sub(fd, name, THostPath{posix::JoinHost(host_path_.Native, host)});
}

bool THeldFolder::RemoveFolder(const std::string& name) const {
    if (!IsFolderName(name)) return false;
    const std::string host = HostNameIn(AsFd(handle_), name);
    // AT_REMOVEDIR limits this to empty folders; a file, a link or a folder with content gives
    // false.
    if (unlinkat(AsFd(handle_), host.c_str(), AT_REMOVEDIR) != 0) return false;
    posix::NoteNameRemovedAt(AsFd(handle_), host);
    return true;
}

std::unique_ptr<TFileStream> THeldFolder::OpenFile(const std::string& name, uint16_t mode) const {
    // RefuseOpen must not return: the steps after each call take the name and descriptor as good.
    auto fail = [&](const std::string& reason) { RefuseOpen(name, mode, reason); };
    if (!IsFolderName(name)) fail(kNotAName);
    const std::string host = HostNameIn(AsFd(handle_), name);
    std::string reason;
    bool made = false;
    const int fd = posix::OpenFileAt(AsFd(handle_), host, mode, posix::TFollow::Never, reason, made);
    if (fd < 0) fail(reason);
    if (made) posix::NoteNameCreatedAt(AsFd(handle_), host);
    return std::make_unique<TFileStream>(TOpenedFile{PathOf(name), fd});
}

std::optional<TFolderEntry> THeldFolder::Find(const std::string& name) const {
    if (!IsFolderName(name)) return std::nullopt;
    const std::string host = HostNameIn(AsFd(handle_), name);
    struct stat st {};
    if (fstatat(AsFd(handle_), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    TFolderEntry entry;
    entry.Size = st.st_size;
    entry.Links = static_cast<int>(st.st_nlink);
    // Links return before the open below, which would refuse them, so their attributes keep the
    // default.
    if (S_ISLNK(st.st_mode)) {
        entry.Kind = TFolderEntry::TKind::Link;
        return entry;
    }
    entry.Kind = S_ISDIR(st.st_mode)                            ? TFolderEntry::TKind::Folder
                 : S_ISREG(st.st_mode)                          ? TFolderEntry::TKind::File
                 : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? TFolderEntry::TKind::Pipe
                                                                : TFolderEntry::TKind::Device;
    // The kept bits are read through the entry itself; one that cannot be opened (no read
    // bit) shows what its mode tells.
    const int fd = openat(AsFd(handle_), host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        entry.Attributes = posix::DosAttributesOfFd(fd, st);
        close(fd);
    } else if (S_ISDIR(st.st_mode)) {
        entry.Attributes = faDirectory;
    } else if ((st.st_mode & 0222) == 0) {
        // No write bit for anyone means read-only: 0111 & 0222 is 0, but 0200 & 0222 is not.
        entry.Attributes = faReadOnly;
    }
    return entry;
}

bool THeldFolder::DeleteFile(const std::string& name, TReadOnly readOnly) const {
    if (!IsFolderName(name)) return false;
    const std::string host = HostNameIn(AsFd(handle_), name);
    if (!posix::DeleteFileAt(AsFd(handle_), host, readOnly == TReadOnly::Clear)) return false;
    posix::NoteNameRemovedAt(AsFd(handle_), host);
    return true;
}

bool THeldFolder::SetAttributes(const std::string& name, uint16_t attributes) const {
    if (!IsFolderName(name)) return false;
    const std::string host = HostNameIn(AsFd(handle_), name);
    // O_NONBLOCK keeps a pipe without a writer from blocking the open. An entry that cannot be
    // read gives false, even if its mode could be changed.
    const int fd = openat(AsFd(handle_), host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool set = posix::SetDosAttributesOfFd(fd, attributes);
    close(fd);
    return set;
}

bool THeldFolder::Rename(const std::string& from, const std::string& to) const {
    if (!IsFolderName(from) || !IsFolderName(to)) return false;
    const std::string hostFrom = HostNameIn(AsFd(handle_), from);
    const std::string hostTo = HostNameIn(AsFd(handle_), to);
    struct stat st {};
    // An existing folder is never replaced, though renameat would replace an empty one with
    // another folder; an existing file is replaced.
    if (fstatat(AsFd(handle_), hostTo.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return false;
    if (renameat(AsFd(handle_), hostFrom.c_str(), AsFd(handle_), hostTo.c_str()) != 0) return false;
    // Removal is noted first: if both names resolve to one host name, the reverse order would drop
    // it from the listing.
    posix::NoteNameRemovedAt(AsFd(handle_), hostFrom);
    posix::NoteNameCreatedAt(AsFd(handle_), hostTo);
    return true;
}

}  // namespace presetup
