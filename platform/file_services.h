// The run-time library's file and system services, over DOS paths (see dos_path.h).
// Every operation reports failure by its result; none raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace presetup {

class THeldFolder;

// DOS attribute bits.
constexpr uint16_t faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08, faDirectory = 0x10,
                   faArchive = 0x20, faAnyFile = 0x3F;

bool CreateDir(const std::string& path);  // one level; false if it exists or cannot be made
bool RemoveDir(const std::string& path);  // an empty directory; never a drive's root
// False if missing, a directory, read-only, or held open by a file stream (as on Windows,
// where an open file cannot be deleted).
bool DeleteFile(const std::string& path);
bool FileExists(const std::string& path);  // a file (not a directory) exists
// Whether path itself is a symbolic link (on Windows any reparse point: a symbolic link or a
// junction), whether or not it leads anywhere; links are not followed.
bool IsSymbolicLink(const std::string& path);
// How many names (hard links) the file path has; 0 when missing. Links are not followed.
int FileLinkCount(const std::string& path);
// Whether path itself is a FIFO or a socket, which hold no file's bytes (never on Windows).
// Links are not followed.
bool IsFifoOrSocket(const std::string& path);
// Renames the file from to to in one step, replacing what stands at to (a file, or a link
// itself, never what it leads to). False on failure, when both stay as they were.
bool RenameReplacing(const std::string& from, const std::string& to);

// Free bytes of a drive: 0 = current drive, 1 = A, 2 = B, 3 = C, ...; -1 for a drive that is
// not mapped or whose folder is missing.
int64_t DiskFree(int drive);
// Free bytes for writing path, on drive (as DiskFree numbers them): the host's figure for the
// volume of path's nearest existing folder, as a drive's folder may hold other volumes (Z: on
// POSIX always does); the drive's own figure where the host tells no finer one, and the
// probe's while one is set.
int64_t DiskFree(int drive, const std::string& path);
// Free bytes for writing into folder: the figure of its own volume (THeldFolder::FreeSpace),
// found through the folder and not by a path; the probe's for drive 0 while one is set.
int64_t DiskFree(const THeldFolder& folder);
// The host's own figures, which DiskFree returns unless a probe is set.
int64_t HostDiskFree(int drive);
int64_t HostDiskFree(int drive, const std::string& path);
// Test seam: while set, DiskFree answers through probe (an empty function restores the host's
// figure), so a full drive can be shown without filling one.
void SetDiskFreeProbe(std::function<int64_t(int drive)> probe);

struct TSearchRec {
    std::string Name;  // Windows-1252
    uint16_t Attr = 0;
    int64_t Size = 0;
    uint32_t Time = 0;  // DOS date/time, local time
};
// First entry matching pattern (the last component may hold * and ?, letters match without
// case; "NAME.*" also matches NAME without an extension, so "*.*" matches all). Normal files
// always match; directories, hidden and system entries only when their bits are in attrMask.
// A wildcard search of a folder first sees the folder itself as "." (a drive's root too) and,
// below a root, its parent as "..": "X:\*.*" with faDirectory tells whether drive X: exists.
bool FindFirst(const std::string& pattern, uint16_t attrMask, TSearchRec& rec);
// Whether FindFirst admits an entry with attributes attr under attrMask: hidden, system, volume
// and directory entries only when the mask asks for them.
inline bool SearchAdmits(uint16_t attr, uint16_t attrMask) {
    const uint16_t excluded = static_cast<uint16_t>(~attrMask) & (faHidden | faSysFile | faVolumeID | faDirectory);
    return (attr & excluded) == 0;
}

// Attributes by path. On POSIX a file's read-only clears its write bits and its absence
// restores the owner's write bit (a read-only file then cannot be opened for writing or
// deleted through these services, even by root). Hidden, system, archive, and a directory's
// read-only, are kept in the extended attribute "user.DOSATTRIB" where the file system has
// extended attributes, and dropped where it has none.
bool FileSetAttr(const std::string& path, uint16_t attr);
int FileGetAttr(const std::string& path);  // -1 when missing

// Last-write time by path, DOS date/time in local time; false also for a field that names no
// time (month 13, February 30, ...).
bool FileSetDate(const std::string& path, uint32_t dosDateTime);
uint32_t FileGetDate(const std::string& path);  // 0 when missing

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
// Seconds of the day of the current local time (0..86,399).
int32_t SecondsOfDay();

// DOS path of the running program's file.
std::string ModuleFileName();

// Windows: the DLLs loaded at run time (by the program or on its behalf, as the window layer
// does) come from System32 only, never from the program's own folder, where a download may
// have been joined by planted ones. The program's entry calls it before anything else. A
// system without the call (Windows 7 before its update) keeps its default search. Elsewhere:
// nothing.
void RestrictDllSearchToSystem32();

// DOS date/time <-> host time (seconds since the epoch, local time rules). DosDateTimeToUnix
// gives -1 for fields that name no time; UnixToDosDateTime drops an odd second and clamps to
// the format's range (1980-01-01 00:00:00 to 2107-12-31 23:59:58).
int64_t DosDateTimeToUnix(uint32_t dosDateTime);
uint32_t UnixToDosDateTime(int64_t unixTime);

// The fields of a DOS date/time, for host clocks of their own (Windows' SYSTEMTIME).
struct TDosTimeFields {
    int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};
// False for fields that name no time (second 60, month 13, February 30, ...).
bool UnpackDosDateTime(uint32_t dosDateTime, TDosTimeFields& fields);
// Drops an odd second and clamps to the format's range, as UnixToDosDateTime.
// REQUIRES: fields name a real time.
uint32_t PackDosDateTime(const TDosTimeFields& fields);

}  // namespace presetup
