// Helpers shared by the POSIX file services: the drive table's raw lookup, name folding and
// conversion, and the DOS attributes of a host file.
//
// Guarantees: nothing here raises; failures are reported by the result.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace presetup::posix {

// The host folder mapped to a drive letter (either case). With create, C: is made when its
// folder is missing (C: always exists for the programs); other drives never are. nullopt when
// the letter is unmapped or its folder is not a directory.
std::optional<std::string> DriveFolder(char letter, bool create);

// Every mapped drive folder with its letter, without creating any; for speaking host paths
// as DOS paths.
struct TMappedDrive {
    char letter;
    std::string folder;
};
std::vector<TMappedDrive> MappedDrives();

// "dir/name" without doubling the slash of "/".
std::string JoinHost(const std::string& dir, const std::string& name);

// Upper case of a Windows-1252 byte: a-z, the accented Latin letters and the few letters of
// 0x80-0x9F that have a case pair. DOS-style lookup folds with this, as Windows does.
unsigned char FoldCp1252(unsigned char c);
bool SameNameNoCase(const std::string& a, const std::string& b);  // both Windows-1252

// UTF-8 -> Windows-1252 for host names that must be spoken somehow: every character that
// cannot be represented (or a broken byte) becomes '_'.
std::string Utf8ToCp1252Lossy(const std::string& s);

// DOS attributes of a host entry (from its stat and the kept hidden/system/archive bits).
uint16_t DosAttributesOf(const std::string& hostPath, const struct stat& st);

// The process's umask. It is only read by setting it, and set back at once: the programs that
// ask do so on one thread.
inline mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The bytes an unprivileged user may still write, from a file system's statvfs figures.
inline int64_t FreeBytes(const struct statvfs& vfs) {
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace presetup::posix
