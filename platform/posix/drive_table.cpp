// The drive table: which host folder each drive letter stands for.
//
// Drives come from a base folder whose subfolders "a" ... "y" are the drives (PRESETUP_DRIVES,
// else "$XDG_DATA_HOME/presetup/drives", else "~/.local/share/presetup/drives"); a drive
// exists while its subfolder does, except C:, whose folder is made on first use because the
// programs take C: for granted. Z: is the host root, as under Wine. SetDriveRoot overrides a
// letter for tests and tools.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/current_dir.h"
#include "platform/dos_path.h"
#include "platform/drive_override.h"
#include "platform/posix/host.h"

namespace presetup {

namespace {

struct TDriveTable {
    std::mutex mutex;
    bool loaded = false;
    std::string base;  // empty when no base folder can be named
    TDriveOverrides<std::string> overrides;
};

TDriveTable& Table() {
    static TDriveTable table;
    return table;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string AbsoluteHost(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    std::string out = ec ? path : abs.lexically_normal().string();
    // "/x/" and "/x" are one folder; keep the root "/" as it is.
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string BaseFolderFromEnvironment() {
    if (const char* drives = std::getenv("PRESETUP_DRIVES"); drives && *drives) return AbsoluteHost(drives);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data) + "/presetup/drives";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share/presetup/drives";
}

// REQUIRES: the table's mutex is held.
void LoadLocked(TDriveTable& t) {
    if (t.loaded) return;
    t.base = BaseFolderFromEnvironment();
    t.loaded = true;
}

// The folder a letter names, whether or not it exists; empty when unmapped.
// REQUIRES: the table's mutex is held; index in 0..25.
std::string FolderLocked(TDriveTable& t, int index) {
    LoadLocked(t);
    if (t.overrides[index].set) return t.overrides[index].folder;
    if (index == 'Z' - 'A') return "/";
    if (t.base.empty()) return {};
    return t.base + "/" + static_cast<char>('a' + index);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace posix {

std::optional<std::string> DriveFolder(char letter, bool create) {
    const int index = DriveIndex(letter);
    if (index < 0) return std::nullopt;
    TDriveTable& t = Table();
    std::lock_guard lock(t.mutex);
    const std::string folder = FolderLocked(t, index);
    if (folder.empty()) return std::nullopt;
    if (create && index == 'C' - 'A' && !IsDirectory(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    // The root is always a folder; every path on Z: would ask otherwise.
    if (folder != "/" && !IsDirectory(folder)) return std::nullopt;
    return folder;
}

std::vector<TMappedDrive> MappedDrives() {
    std::vector<TMappedDrive> drives;
    TDriveTable& t = Table();
    std::lock_guard lock(t.mutex);
    for (int i = 0; i < 26; ++i) {
        std::string folder = FolderLocked(t, i);
        if (!folder.empty() && IsDirectory(folder)) drives.push_back({static_cast<char>('A' + i), std::move(folder)});
    }
    return drives;
}

}  // namespace posix

namespace dos {

std::optional<std::string> DriveRoot(char letter) { return posix::DriveFolder(letter, true); }

void SetDriveRoot(char letter, const std::string& hostDir) {
    const int index = DriveIndex(letter);
    if (index < 0) return;
    TDriveTable& t = Table();
    std::lock_guard lock(t.mutex);
    t.overrides[index].set = true;
    t.overrides[index].folder = hostDir.empty() ? std::string() : AbsoluteHost(hostDir);
}

void ResetDriveTable() {
    {
        TDriveTable& t = Table();
        std::lock_guard lock(t.mutex);
        t.overrides = {};
        t.loaded = false;
    }
    ResetCurrentDir();
}

}  // namespace dos

}  // namespace presetup
