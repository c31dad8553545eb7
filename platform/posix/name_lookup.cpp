#include "platform/posix/name_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/dos_path.h"
#include "platform/posix/host.h"

namespace presetup::posix {

namespace {

struct TDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

struct TListing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool trusted = false;
    std::unordered_map<std::string, std::string> byFolded;  // folded Windows-1252 -> host name
    std::unordered_map<std::string, int> spellings;         // folded -> host names that fold to it
};

struct TCache {
    std::mutex mutex;
    std::unordered_map<std::string, TListing> dirs;
};

TCache& TheCache() {
    static TCache cache;
    return cache;
}

constexpr size_t kMaxDirs = 64;

bool IsAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string Folded(const std::string& cp1252) {
    std::string out = cp1252;
    for (char& c : out) c = static_cast<char>(FoldCp1252(static_cast<unsigned char>(c)));
    return out;
}

bool Same(const TListing& l, const struct stat& st) {
    return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
           l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// A folder changed within the last clock tick may change again without a new time.
bool IsRecent(const timespec& t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ageNs = (static_cast<int64_t>(now.tv_sec) - t.tv_sec) * 1000000000LL + (now.tv_nsec - t.tv_nsec);
    return ageNs < 100 * 1000000LL;
}

// The folded Windows-1252 form of a host name; nullopt for a name no DOS path can speak.
std::optional<std::string> FoldedHostName(const std::string& hostName) {
    // ASCII is the same in both code pages: most names need no conversion.
    std::optional<std::string> spoken = IsAscii(hostName) ? hostName : dos::Utf8ToCp1252(hostName);
    if (!spoken) return std::nullopt;
    return Folded(*spoken);
}

void AddName(TListing& l, const std::string& hostName) {
    const std::optional<std::string> folded = FoldedHostName(hostName);
    if (!folded) return;
    auto [it, inserted] = l.byFolded.emplace(*folded, hostName);
    if (inserted) {
        l.spellings[*folded] = 1;
        return;
    }
    if (hostName == it->second) return;
    ++l.spellings[*folded];
    if (hostName < it->second) it->second = hostName;
}

// Opens a folder for reading its names: by path, or (at >= 0) the held folder at itself.
DIR* OpenListing(const std::string& dir, int at) {
    if (at < 0) return opendir(dir.c_str());
    const int fd = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = fdopendir(fd);
    if (!d) close(fd);
    return d;
}

// REQUIRES: the cache's mutex is held.
TListing* Read(TCache& cache, const std::string& dir, const struct stat& st, int at) {
    std::unique_ptr<DIR, TDirCloser> d(OpenListing(dir, at));
    if (!d) return nullptr;
    TListing l;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.mtime = st.st_mtim;  // taken before reading: a change while reading shows as a new time
    l.trusted = !IsRecent(st.st_mtim);
    while (const dirent* e = readdir(d.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") AddName(l, name);
    }
    if (cache.dirs.size() >= kMaxDirs) cache.dirs.clear();
    return &(cache.dirs[dir] = std::move(l));
}

// A held folder's listing is kept under a key no path can spell: its device and inode.
std::string KeyOf(const struct stat& st) {
    std::string key = "\x01held ";
    key += std::to_string(st.st_dev);
    key += ':';
    key += std::to_string(st.st_ino);
    return key;
}

std::string Find(const std::string& key, const struct stat& st, int at, const std::string& component) {
    TCache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    TListing* l = nullptr;
    if (auto it = cache.dirs.find(key); it != cache.dirs.end() && it->second.trusted && Same(it->second, st))
        l = &it->second;
    else
        l = Read(cache, key, st, at);
    if (!l) return {};
    const auto found = l->byFolded.find(Folded(component));
    return found == l->byFolded.end() ? std::string() : found->second;
}

// st: the folder now, or nullptr when it cannot be seen.
void Created(const std::string& key, const struct stat* st, const std::string& name) {
    TCache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.dirs.find(key);
    if (it == cache.dirs.end()) return;
    if (!st || st->st_dev != it->second.dev || st->st_ino != it->second.ino) {
        cache.dirs.erase(it);
        return;
    }
    AddName(it->second, name);
    it->second.mtime = st->st_mtim;
    it->second.trusted = true;
}

void Removed(const std::string& key, const struct stat* st, const std::string& name) {
    TCache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.dirs.find(key);
    if (it == cache.dirs.end()) return;
    // The only spelling of its folded form goes from a kept listing that is trusted; when
    // another spelling may be the answer now, or the listing may miss other programs' names,
    // the folder is read again.
    TListing& l = it->second;
    const std::optional<std::string> folded = FoldedHostName(name);
    const auto entry = folded ? l.byFolded.find(*folded) : l.byFolded.end();
    if (!l.trusted || !st || st->st_dev != l.dev || st->st_ino != l.ino || entry == l.byFolded.end() ||
        entry->second != name || l.spellings[*folded] != 1) {
        cache.dirs.erase(it);
        return;
    }
    l.byFolded.erase(entry);
    l.spellings.erase(*folded);
    l.mtime = st->st_mtim;
}

const struct stat* StatPath(const std::string& dir, struct stat& st) {
    return stat(dir.c_str(), &st) == 0 ? &st : nullptr;
}
const struct stat* StatFd(int fd, struct stat& st) { return fstat(fd, &st) == 0 ? &st : nullptr; }

}  // namespace

std::string FindNameNoCase(const std::string& dir, const std::string& component, bool* isFolder) {
    struct stat st {};
    const bool folder = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isFolder) *isFolder = folder;
    if (!folder) return {};
    return Find(dir, st, -1, component);
}

std::string FindNameNoCaseAt(int dirFd, const std::string& component) {
    struct stat st {};
    if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return Find(KeyOf(st), st, dirFd, component);
}

void NoteNameCreated(const std::string& dir, const std::string& name) {
    struct stat st {};
    Created(dir, StatPath(dir, st), name);
}

void NoteNameRemoved(const std::string& dir, const std::string& name) {
    struct stat st {};
    Removed(dir, StatPath(dir, st), name);
}

void NoteNameCreatedAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (const struct stat* now = StatFd(dirFd, st)) Created(KeyOf(*now), now, name);
}

void NoteNameRemovedAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (const struct stat* now = StatFd(dirFd, st)) Removed(KeyOf(*now), now, name);
}

void SplitLastName(const std::string& hostPath, std::string& dir, std::string& name) {
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = hostPath;
        return;
    }
    dir = slash == 0 ? "/" : hostPath.substr(0, slash);
    name = hostPath.substr(slash + 1);
}

}  // namespace presetup::posix
