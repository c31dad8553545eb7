// DOS path <-> host path through the drive table.
//
// To the host: the full DOS path is folded first (so ".." cannot leave the drive), then each
// component is looked up in its host folder: the exact name if it exists, else the smallest
// host name (in byte order) that equals it with Windows-1252 case folding (name_lookup.h),
// else the component as spelled, converted to UTF-8. Symbolic links inside a drive are
// followed, as the host's user put them there.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/dos_path.h"
#include "platform/posix/host.h"
#include "platform/posix/name_lookup.h"

namespace presetup {

namespace posix {

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace posix

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitHost(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path + '/') {
        if (c != '/') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    return parts;
}

// Whether parts begins with prefix; then the length of prefix.
bool StartsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
    if (prefix.size() > parts.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (parts[i] != prefix[i]) return false;
    return true;
}

std::string RealPathOrEmpty(const std::string& path) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

}  // namespace

namespace dos {

std::optional<std::string> ToHostPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const std::string full = ExpandFileName(path);
    if (full.size() < 3) return std::nullopt;
    const std::optional<std::string> root = posix::DriveFolder(full[0], true);
    if (!root) return std::nullopt;

    std::vector<std::string> components;  // DOS spelling
    std::vector<std::string> spelled;     // the same, as host names
    for (size_t at = 3; at < full.size();) {
        size_t end = full.find('\\', at);
        if (end == std::string::npos) end = full.size();
        if (end > at) {
            components.push_back(full.substr(at, end - at));
            spelled.push_back(Cp1252ToUtf8(components.back()));
        }
        at = end + 1;
    }
    if (components.empty()) return *root;

    // A name that exists as spelled has every folder above it as spelled too, so the common
    // cases (the path exists; only its last name is missing) take one or two lookups rather
    // than one per component.
    std::string parent = *root;
    for (size_t i = 0; i + 1 < spelled.size(); ++i) parent = posix::JoinHost(parent, spelled[i]);
    std::string whole = posix::JoinHost(parent, spelled.back());
    if (Exists(whole)) return whole;
    // A folder found as spelled: only the last name is left to look up.
    bool parentIsFolder = false;
    if (const std::string name = posix::FindNameNoCase(parent, components.back(), &parentIsFolder); parentIsFolder)
        return name.empty() ? whole : posix::JoinHost(parent, name);

    std::string host = *root;
    bool looking = true;  // once a component is missing, nothing below it can exist
    for (size_t i = 0; i < components.size(); ++i) {
        std::string name = spelled[i];
        if (looking && !Exists(posix::JoinHost(host, spelled[i]))) {
            name = posix::FindNameNoCase(host, components[i]);
            if (name.empty()) {
                name = spelled[i];
                looking = false;
            }
        }
        host = posix::JoinHost(host, name);
    }
    return host;
}

std::string FromHostPath(const std::string& hostPath) {
    std::string absolute = hostPath;
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        absolute = std::filesystem::current_path(ec).string() + "/" + hostPath;
    }
    std::vector<std::string> parts = SplitHost(absolute);

    // The drive whose folder holds the path most deeply speaks it; Z: (the root) takes the
    // rest. A folder reached through a symbolic link is recognised by its real path too.
    char letter = 'Z';
    size_t depth = 0;
    std::vector<std::string> chosen = parts;
    std::vector<std::string> real;
    if (std::string r = RealPathOrEmpty(absolute); !r.empty()) real = SplitHost(r);
    for (const posix::TMappedDrive& drive : posix::MappedDrives()) {
        if (drive.letter == 'Z') continue;
        for (const std::string& folder : {drive.folder, RealPathOrEmpty(drive.folder)}) {
            if (folder.empty()) continue;
            const std::vector<std::string> prefix = SplitHost(folder);
            for (const std::vector<std::string>* candidate : {&parts, &real}) {
                if (candidate->empty() || !StartsWith(*candidate, prefix)) continue;
                if (letter != 'Z' && prefix.size() <= depth) continue;
                letter = drive.letter;
                depth = prefix.size();
                chosen.assign(candidate->begin() + static_cast<long>(prefix.size()), candidate->end());
            }
        }
    }
    if (letter == 'Z') {
        // The root folder of Z: may itself be remapped; speak the path below it when it holds it.
        if (const auto z = posix::DriveFolder('Z', false); z && *z != "/") {
            const std::vector<std::string> prefix = SplitHost(*z);
            if (StartsWith(parts, prefix)) chosen.assign(parts.begin() + static_cast<long>(prefix.size()), parts.end());
        }
    }

    std::string dos = std::string(1, letter) + ":\\";
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i) dos += '\\';
        std::string name = posix::Utf8ToCp1252Lossy(chosen[i]);
        // A host name may hold the DOS separator; it must not split into two components.
        for (char& c : name)
            if (c == '\\') c = '_';
        dos += name;
    }
    return dos;
}

}  // namespace dos

}  // namespace presetup
