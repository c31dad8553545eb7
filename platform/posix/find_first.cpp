// First-match directory search with an attribute mask, over the drive table.
//
// As on Windows, a wildcard search of a folder also sees the folder itself as "." (and its
// parent as ".." below a drive root), so that searching "X:\*.*" with directories included
// tells whether drive X: is there even when it is empty. Other entries are taken in byte
// order of their host names, so the first match does not depend on the file system.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/posix/host.h"

namespace presetup {

namespace {

struct TDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// '*' takes any run of characters, '?' exactly one; letters compare without case.
bool Matches(const char* p, const char* pEnd, const char* n, const char* nEnd) {
    while (p < pEnd) {
        if (*p == '*') {
            ++p;
            for (const char* at = n;; ++at) {
                if (Matches(p, pEnd, at, nEnd)) return true;
                if (at == nEnd) return false;
            }
        }
        if (n == nEnd) return false;
        if (*p != '?' &&
            posix::FoldCp1252(static_cast<unsigned char>(*p)) != posix::FoldCp1252(static_cast<unsigned char>(*n)))
            return false;
        ++p;
        ++n;
    }
    return n == nEnd;
}

bool NameMatches(const std::string& pattern, const std::string& name) {
    const char* p = pattern.data();
    const char* n = name.data();
    if (Matches(p, p + pattern.size(), n, n + name.size())) return true;
    // "NAME.*" also takes a name without an extension, as "*.*" takes every name; "NAME."
    // takes only names without one.
    if (name.find('.') != std::string::npos) return false;
    const bool dotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
    if (dotStar) return Matches(p, p + pattern.size() - 2, n, n + name.size());
    const bool dotEnd = !pattern.empty() && pattern.back() == '.';
    return dotEnd && Matches(p, p + pattern.size() - 1, n, n + name.size());
}

bool Fill(const std::string& host, const std::string& name, uint16_t mask, TSearchRec& rec) {
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return false;
    const uint16_t attr = posix::DosAttributesOf(host, st);
    if (!SearchAdmits(attr, mask)) return false;
    rec.Name = name;
    rec.Attr = attr;
    rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    rec.Time = UnixToDosDateTime(st.st_mtime);
    return true;
}

}  // namespace

bool FindFirst(const std::string& pattern, uint16_t attrMask, TSearchRec& rec) {
    const std::string full = dos::ExpandFileName(pattern);
    const std::string folder = dos::ExtractFilePath(full);
    const std::string wanted = dos::ExtractFileName(full);
    if (wanted.empty()) return false;

    if (!HasWildcards(wanted)) {
        const std::optional<std::string> host = dos::ToHostPath(full);
        if (!host) return false;
        const std::string hostName = host->substr(host->find_last_of('/') + 1);
        return Fill(*host, posix::Utf8ToCp1252Lossy(hostName), attrMask, rec);
    }

    const std::optional<std::string> hostDir = dos::ToHostPath(folder);
    if (!hostDir) return false;
    std::unique_ptr<DIR, TDirCloser> d(opendir(hostDir->c_str()));
    if (!d) return false;
    std::vector<std::string> names;
    names.emplace_back(".");
    if (folder.size() > 3) names.emplace_back("..");
    const auto firstEntry = static_cast<std::ptrdiff_t>(names.size());
    while (const dirent* e = readdir(d.get())) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    std::sort(names.begin() + firstEntry, names.end());

    for (const std::string& name : names) {
        const std::string spoken = posix::Utf8ToCp1252Lossy(name);
        if (NameMatches(wanted, spoken) && Fill(posix::JoinHost(*hostDir, name), spoken, attrMask, rec)) return true;
    }
    return false;
}

}  // namespace presetup
