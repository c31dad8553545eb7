// The run-time library's file services on the wide Windows API. Windows keeps the DOS rules
// itself (a read-only or open file cannot be deleted, attributes are the DOS bits), so each
// service is one call.
#include <windows.h>
#undef DeleteFile

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/win32/host.h"
#include "platform/win32/wide.h"

namespace presetup {

namespace {

// Bits outside this mask never reach callers: a plain file that Windows reports as
// FILE_ATTRIBUTE_NORMAL (0x80) comes out as 0, and link or compression flags are dropped.
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

// A path that maps to no host path gives the same value as a missing file, so callers need only
// one test. For a link, the attributes are those of the link itself, not its target.
DWORD AttributesOf(const std::string& path) {
    const auto host = win32::HostPath(path);
    return host ? GetFileAttributesW(host->c_str()) : INVALID_FILE_ATTRIBUTES;
}

// An expanded root such as "C:\" is exactly three characters long.
bool IsDriveRoot(const std::string& dosPath) { return dos::ExpandFileName(dosPath).size() <= 3; }

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Closes the search on every way out of FindFirst, including the early return on a match.
struct TFindCloser {
    HANDLE h;
    ~TFindCloser() {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

}  // namespace

bool CreateDir(const std::string& path) {
    const auto host = win32::HostPath(path);
    return host && CreateDirectoryW(host->c_str(), nullptr);
}

bool RemoveDir(const std::string& path) {
    // Tested on the DOS path, before mapping: a letter may stand for an ordinary host folder,
    // which RemoveDirectoryW would delete if it were empty.
    if (IsDriveRoot(path)) return false;
    const auto host = win32::HostPath(path);
    return host && RemoveDirectoryW(host->c_str());
}

// The macro of this name from windows.h is undefined above, so the function keeps its own name;
// the W call below does not depend on it.
bool DeleteFile(const std::string& path) {
    const auto host = win32::HostPath(path);
    return host && DeleteFileW(host->c_str());
}

bool FileExists(const std::string& path) {
    const DWORD attr = AttributesOf(path);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSymbolicLink(const std::string& path) {
    // Any reparse point counts, so a junction answers true as well.
    const DWORD attr = AttributesOf(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsFifoOrSocket(const std::string&) { return false; }

int FileLinkCount(const std::string& path) {
    const auto host = win32::HostPath(path);
    if (!host) return 0;
    // Opens a link itself rather than its target; backup semantics are what let a directory be
    // opened at all. A result of 0 means the count could not be read.
    const HANDLE h =
        CreateFileW(host->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return known ? static_cast<int>(info.nNumberOfLinks) : 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    const auto hostFrom = win32::HostPath(from);
    const auto hostTo = win32::HostPath(to);
    // Without MOVEFILE_COPY_ALLOWED, a move of a file to another volume fails instead of turning
    // into a copy.
    return hostFrom && hostTo && MoveFileExW(hostFrom->c_str(), hostTo->c_str(), MOVEFILE_REPLACE_EXISTING);
}

int64_t win32::FreeBytes(const std::wstring& folder) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return -1;
    // Clearing the top bit keeps the result from going negative, so it cannot be mistaken for the
    // -1 of a failure.
    return static_cast<int64_t>(available.QuadPart & 0x7FFFFFFFFFFFFFFFull);
}

int64_t HostDiskFree(int drive) {
    const char letter = dos::DriveLetterOfNumber(drive);
    if (letter == 0) return -1;
    // For a letter mapped to a folder, this measures the volume that holds the folder.
    const auto root = dos::DriveRoot(letter);
    if (!root) return -1;
    return win32::FreeBytes(win32::WidenUtf8(*root));
}

int64_t HostDiskFree(int drive, const std::string&) { return HostDiskFree(drive); }

// Fills rec from the first admitted entry only; no search stays open for a later call.
bool FindFirst(const std::string& pattern, uint16_t attrMask, TSearchRec& rec) {
    const std::string full = dos::ExpandFileName(pattern);
    if (dos::ExtractFileName(full).empty()) return false;
    auto host = win32::HostPath(full);
    if (!host) return false;
    // A name without wildcards names one entry, which may be a drive mapping's own folder.
    if (!HasWildcards(dos::ExtractFileName(full))) {
        while (!host->empty() && host->back() == L'\\') host->pop_back();
    }
    WIN32_FIND_DATAW data{};
    TFindCloser find{FindFirstFileW(host->c_str(), &data)};
    if (find.h == INVALID_HANDLE_VALUE) return false;
    do {
        const uint16_t attr = static_cast<uint16_t>(data.dwFileAttributes & kDosBits);
        // In a do-while, continue jumps to the condition, so FindNextFileW still advances.
        if (!SearchAdmits(attr, attrMask)) continue;
        auto name = win32::Narrow(data.cFileName);
        if (!name && data.cAlternateFileName[0]) name = win32::Narrow(data.cAlternateFileName);
        if (!name) continue;  // a name Windows-1252 cannot spell, without a short alias
        rec.Name = *name;
        rec.Attr = attr;
        // The high half is widened before the shift: high 1 and low 0 give 4294967296.
        rec.Size = (attr & faDirectory)
                       ? 0
                       : static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        rec.Time = win32::FileTimeToDos(data.ftLastWriteTime);
        return true;
    } while (FindNextFileW(find.h, &data));
    return false;
}

bool FileSetAttr(const std::string& path, uint16_t attr) {
    const auto host = win32::HostPath(path);
    if (!host) return false;
    DWORD bits = attr & (faReadOnly | faHidden | faSysFile | faArchive);
    // NORMAL is valid only alone and clears the other attributes; faDirectory by itself, for
    // example, is masked to 0 and ends here.
    if (bits == 0) bits = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(host->c_str(), bits);
}

int FileGetAttr(const std::string& path) {
    const DWORD attr = AttributesOf(path);
    // 0 is a valid answer, a file with no DOS bits set; only -1 means failure.
    return attr == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(attr & kDosBits);
}

bool FileSetDate(const std::string& path, uint32_t dosDateTime) {
    FILETIME time{};
    const auto host = win32::HostPath(path);
    if (!host || !win32::DosToFileTime(dosDateTime, time)) return false;
    // Asks for the right to change attributes, not data, and opens directories too. Only the last
    // write time is set below.
    win32::THandle file(CreateFileW(host->c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.Valid() && SetFileTime(file.Get(), nullptr, nullptr, &time);
}

uint32_t FileGetDate(const std::string& path) {
    const auto host = win32::HostPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // 0 stands for a date that could not be read.
    if (!host || !GetFileAttributesExW(host->c_str(), GetFileExInfoStandard, &data)) return 0;
    return win32::FileTimeToDos(data.ftLastWriteTime);
}

}  // namespace presetup
