// Host-independent half of the DOS path layer: path syntax, full-path expansion and the
// process's current drive and directory. The drive table and the host mapping live in the
// host's own files.
#include "platform/dos_path.h"

#include <mutex>
#include <vector>

#include "platform/current_dir.h"
#include "platform/file_services.h"

namespace presetup::dos {

namespace {

constexpr const char* kStartDir = "C:\\";

// Guards the current directory: services may be called from a test's worker threads.
std::mutex& CurrentDirMutex() {
    static std::mutex m;
    return m;
}
std::string& CurrentDirValue() {
    static std::string dir = kStartDir;
    return dir;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds "." and ".." and empty components of the part after "X:\". ".." at the root is
// dropped, so no spelling of a path reaches above its drive's root. As on Windows, trailing
// dots and spaces of a name are not part of it ("setup." is "setup"; "..." is ".").
std::string FoldComponents(const std::string& rest) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        // A search pattern keeps its dots: "*." asks for names without an extension.
        if (part != "." && part != ".." && part.find_first_of("*?") == std::string::npos) {
            while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : rest) {
        if (IsSeparator(c))
            flush();
        else
            part += c;
    }
    flush();
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string UpperCaseAZ(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameTextAZ(const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperCaseAZ(a) == UpperCaseAZ(b);
}

std::string ExtractFilePath(const std::string& path) {
    const size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string ExtractFileName(const std::string& path) {
    const size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ExpandFileName(const std::string& path) {
    if (path.empty()) return {};
    const std::string current = GetCurrentDir();
    const char currentDrive = current[0];

    // The drive letter keeps the case it was given ("c:\temp\" stays as written).
    char drive = currentDrive;
    std::string rest;  // the part below the drive root, before folding
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path[0];
        at = 2;
    }
    const bool rooted = at < path.size() && IsSeparator(path[at]);
    if (!rooted) {
        // Relative: the current directory counts only on its own drive; elsewhere the root.
        if (SameTextAZ(std::string(1, drive), std::string(1, currentDrive))) {
            drive = currentDrive;
            rest = current.substr(3) + '\\';
        }
    }
    rest += path.substr(at);

    std::string full = std::string(1, drive) + ":\\" + FoldComponents(rest);
    // A trailing separator is kept, so the result still reads as a directory.
    if (full.size() > 3 && IsSeparator(path.back())) full += '\\';
    return full;
}

std::string GetCurrentDir() {
    std::lock_guard lock(CurrentDirMutex());
    return CurrentDirValue();
}

bool SetCurrentDir(const std::string& path) {
    std::string full = ExpandFileName(path);
    if (full.empty()) return false;
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    const int attr = FileGetAttr(full);
    if (attr < 0 || !(attr & faDirectory)) return false;
#ifdef _WIN32
    HostSetCurrentDir(full);
#endif
    std::lock_guard lock(CurrentDirMutex());
    CurrentDirValue() = full;
    return true;
}

void ResetCurrentDir() {
    std::lock_guard lock(CurrentDirMutex());
    CurrentDirValue() = kStartDir;
}

char DriveLetterOfNumber(int drive) {
    if (drive == 0) return GetCurrentDir()[0];
    if (drive >= 1 && drive <= 26) return static_cast<char>('A' + drive - 1);
    return 0;
}

}  // namespace presetup::dos
