// DOS paths on every host.
//
// The engine and the bootstrapper speak DOS paths: drive letters, backslashes, Windows-1252
// bytes ("C:\temp\qov.dat", "\data\a.txt", "sub\name.txt"). This module resolves them against
// the process's current drive and directory and, on POSIX, maps them to host paths through a
// drive table:
//   - PRESETUP_DRIVES names a folder whose subfolders "c", "d", ... are the drives; without it
//     the folder is "$XDG_DATA_HOME/presetup/drives" (default "~/.local/share/presetup/drives").
//     The folder of C: is created on demand; other drives exist only when their folder does.
//   - Z: is the host root "/", so every host path can be spoken as a DOS path.
//   - Existing components are looked up case-insensitively (a-z and the Windows-1252 letters
//     folded, as Windows folds them): the exact spelling first, else the smallest host name
//     that matches; a new component keeps its spelling. ".." never climbs above a drive's
//     root; '/' separates like '\'. Symbolic links inside a drive are followed.
//   - Names are converted between Windows-1252 and UTF-8 (the code page's own table).
// On Windows the DOS path is the host path (converted to UTF-16 by the file services).
#pragma once

#include <optional>
#include <string>

namespace presetup::dos {

// Upper-cases a-z only; every other byte is kept.
std::string UpperCaseAZ(const std::string& s);
// Equal length and equal bytes with a-z folded.
bool SameTextAZ(const std::string& a, const std::string& b);

// The path up to and including its last backslash or colon; empty if it has neither.
std::string ExtractFilePath(const std::string& path);
// The part after the last backslash or colon.
std::string ExtractFileName(const std::string& path);

// A fully qualified DOS path ("C:\DIR\NAME"): drive-relative and root-relative forms are
// resolved against the current drive and directory; "." and ".." components are folded, and
// ".." stops at the drive root. The drive letter keeps its case; a trailing separator stays.
std::string ExpandFileName(const std::string& path);

// Current drive and directory; "C:\" at process start.
std::string GetCurrentDir();
// Makes path (a directory, may include a drive) current; false when it does not exist.
bool SetCurrentDir(const std::string& path);

// Host path of a DOS path; nullopt when its drive is not mapped (or cannot be converted).
// Existing components are matched case-insensitively; missing ones are appended as spelled.
std::optional<std::string> ToHostPath(const std::string& path);
// The DOS path of a host path (relative host paths are taken from the host's working
// directory): under a drive's folder it is spoken on that drive, elsewhere on Z:. A character
// that Windows-1252 cannot hold, or a backslash in a host name, becomes '_'.
std::string FromHostPath(const std::string& hostPath);

// Windows-1252 <-> UTF-8. ToUtf8 maps every byte; FromUtf8 returns nullopt for text that
// Windows-1252 cannot represent or that is not valid UTF-8.
std::string Cp1252ToUtf8(const std::string& s);
std::optional<std::string> Utf8ToCp1252(const std::string& s);

// Letter of a drive number as the disk functions take it: 0 the current drive, 1 A: to 26 Z:;
// 0 for any other number.
char DriveLetterOfNumber(int drive);
// Host folder of a drive letter (A-Z, either case), nullopt when unmapped or missing.
std::optional<std::string> DriveRoot(char letter);
// Test and tool hooks: map a drive to a host folder (an empty folder unmaps the letter), or
// forget every mapping, re-read PRESETUP_DRIVES and reset the current directory to C:\.
void SetDriveRoot(char letter, const std::string& hostDir);
void ResetDriveTable();

}  // namespace presetup::dos
