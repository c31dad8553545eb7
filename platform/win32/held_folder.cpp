// A held folder on Windows: a handle opened without FILE_SHARE_DELETE, so that the folder
// cannot be renamed, removed or replaced while it is held, and every name inside it opened
// with NtCreateFile relative to that handle (RootDirectory), with FILE_OPEN_REPARSE_POINT so
// that a link or junction at a name is opened itself, never followed.
//
// Relative opens rather than full paths checked afterwards (GetFinalPathNameByHandle): a
// relative open cannot be sent elsewhere by any name above the folder, and asks nothing twice.
#include "platform/held_folder.h"

#include <windows.h>
#include <winternl.h>
#undef DeleteFile

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/win32/host.h"
#include "platform/win32/wide.h"

namespace presetup {

namespace {

// Opens a folder once and does the work on names inside it through that handle. Constructors,
// Made, OpenFolder and CreateFolder end in a held handle; operations on a name pass it through
// IsFolderName, open it with OpenRelative, and judge or change the entry through the handle just
// opened. THandle owns each handle until Release passes it on, so an early return or exception
// closes it. Opening and creating report failure by exception, while RemoveFolder, DeleteFile,
// SetAttributes and Rename return false and Find returns nullopt.
constexpr const char* kInUse = "the file is in use by another program";

// NtCreateFile's options and dispositions (ntifs.h, which mingw's headers lack in part).
constexpr ULONG kFileDirectoryFile = 0x00000001, kFileNonDirectoryFile = 0x00000040, kFileSynchronousIo = 0x00000020,
                kFileOpenReparsePoint = 0x00200000;
constexpr ULONG kFileOpen = 1, kFileOpenIf = 3, kFileOverwriteIf = 5;
// NtCreateFile reports in IO_STATUS_BLOCK.Information what it did; this value means a new entry
// was made, which is how CreateFolder tells a new folder from one that was there.
constexpr ULONG_PTR kFileCreated = 2;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The folder itself: listed and passed through, never shared for deletion or renaming.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Without FILE_SHARE_DELETE, any later open that asks for DELETE fails with a sharing violation,
// which is what pins the folder, and also why RemoveFolder and Rename fail on a subfolder that is
// still held.
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The attribute bits let through to and from callers. The reparse bit is left out, so a link shows
// in an entry's Kind and not in its Attributes.
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

using TNtCreateFile = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using TNtStatusToDosError = ULONG(NTAPI*)(NTSTATUS);
using TNtSetInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
const auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);

// ntdll is in every process: looked up there rather than imported, so the program's imports
// stay those of the documented API.
struct TNtCalls {
    // Each pointer stays null when its lookup fails, and its users check for that: OpenRelative
    // returns ERROR_CALL_NOT_IMPLEMENTED, error translation falls back to ERROR_GEN_FAILURE, and
    // Rename returns false.
    TNtCreateFile Create = nullptr;
    TNtStatusToDosError ToDosError = nullptr;
    TNtSetInformationFile SetInformation = nullptr;
    TNtCalls() {
        if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            Create = reinterpret_cast<TNtCreateFile>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
            ToDosError = reinterpret_cast<TNtStatusToDosError>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
            SetInformation = reinterpret_cast<TNtSetInformationFile>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
        }
    }
};

// The lookup runs once, on first use; a function-local static is initialised by one thread even if
// several arrive together.
const TNtCalls& Nt() {
    static const TNtCalls calls;
    return calls;
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// An open relative to root; the Windows error code on failure (0 on success).
DWORD OpenRelative(HANDLE root, const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                   ULONG options, win32::THandle& out, ULONG_PTR* information = nullptr) {
    // On failure out and information are left as they were, so callers may read them only after a
    // 0.
    if (!Nt().Create) return ERROR_CALL_NOT_IMPLEMENTED;
    std::wstring wide = win32::Widen(name);
    UNICODE_STRING text;
    text.Buffer = wide.data();
    // UNICODE_STRING counts bytes, not characters, and no terminator: "abc" gives 6. It only
    // points into wide, which therefore has to live until the call returns.
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    // With root set, the name is resolved from that handle rather than from a drive or the current
    // directory. Native opens are case-sensitive unless asked otherwise, hence
    // OBJ_CASE_INSENSITIVE.
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    // Synchronous I/O on a native open requires SYNCHRONIZE access, so the two are added together
    // here and callers need not pass either.
    const NTSTATUS status = Nt().Create(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                        share, disposition, options | kFileSynchronousIo, nullptr, 0);
    // Warning and error statuses have the top bit set and so are negative; success and
    // informational ones are not.
    if (status < 0) return Nt().ToDosError ? Nt().ToDosError(status) : ERROR_GEN_FAILURE;
    if (information) *information = io.Information;
    out.Reset(h);
    return 0;
}

// A sharing violation gets the wording of kInUse; other codes get the system's own text.
std::string ReasonOf(DWORD error) {
    return error == ERROR_SHARING_VIOLATION ? std::string(kInUse) : win32::ErrorText(error);
}

bool InfoOf(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(h, &info) != 0; }

bool IsReparse(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Replaces the whole attribute set rather than adding to it, so callers pass every bit that is to
// remain.
bool SetDosBits(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // zero times: unchanged
    // A zero attribute field means "leave unchanged" to Windows. Clearing the read-only bit of a
    // file whose bits are 0x01 leaves 0, which would do nothing; FILE_ATTRIBUTE_NORMAL is what
    // really clears it.
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Needs a handle with DELETE access. The entry goes when its handles are closed, not at this call;
// Windows refuses the mark for a read-only file or a folder that is not empty.
bool MarkDeleted(HANDLE h) {
    FILE_DISPOSITION_INFO disposition{TRUE};  // (its one field's name is taken by a macro)
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

DWORD AccessOf(uint16_t mode) {
    // Tested on the whole value, before the low two bits are read as an access mode.
    if (mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
    switch (mode & 0x0003) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

// No case grants FILE_SHARE_DELETE, so a file that a stream has open can be neither deleted nor
// renamed by the methods below.
DWORD ShareOf(uint16_t mode) {
    if (mode == fmCreate) return 0;
    switch (mode & 0x00F0) {
    case fmShareExclusive: return 0;
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case 0x0030: return FILE_SHARE_WRITE;  // deny read
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

// The folder at a host path, opened as a held folder's handle; named in messages as shown.
intptr_t OpenHeldFolder(const std::wstring& host, const std::string& shown) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The reparse flag opens a
    // link at the last name itself, so that the check below can see and refuse it.
    win32::THandle h(CreateFileW(host.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.Valid()) throw MakeFOpenError(shown, ReasonOf(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoOf(h.Get(), info)) throw MakeFOpenError(shown, ReasonOf(GetLastError()));
    if (IsReparse(info)) throw MakeFOpenError(shown, "is a symbolic link");
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) throw MakeFOpenError(shown, "is not a folder");
    // Release gives the handle to the caller; without it THandle would close it on return.
    return reinterpret_cast<intptr_t>(h.Release());
}

}  // namespace

// The handle starts as -1, the value Close takes to mean that nothing is held.
THeldFolder::THeldFolder(const std::string& dosPath) : handle_(-1), dos_path_(FolderPath(dosPath)) {
    const auto host = win32::HostPath(dosPath);
    if (!host) throw MakeFOpenError(dosPath, "no such drive");
    handle_ = OpenHeldFolder(*host, dosPath);
    host_path_.Native = *host;
}

THeldFolder::THeldFolder(const THostPath& hostPath) : handle_(-1) {
    const std::string utf8 = win32::NarrowUtf8(hostPath.Native);
    dos_path_ = FolderPath(dos::FromHostPath(utf8));
    if (!win32::Narrow(hostPath.Native)) shown_ = utf8.empty() || utf8.back() != '\\' ? utf8 + '\\' : utf8;
    handle_ = OpenHeldFolder(hostPath.Native, utf8);
    host_path_ = hostPath;
}

// Makes each missing folder along the path, then holds the last one. For C:\a\b the prefixes are
// C:, which is skipped for its colon, then C:\a, then the whole path.
THeldFolder THeldFolder::Made(const THostPath& hostPath) {
    const std::wstring& host = hostPath.Native;
    DWORD failure = 0;
    for (size_t end = host.find_first_of(L"\\/", 1);; end = host.find_first_of(L"\\/", end + 1)) {
        const std::wstring folder = host.substr(0, end);
        // A failure is noted but does not stop the loop: a parent may refuse creation, as the
        // server part of a network path does, while the folders below it exist or can be made.
        // Only the last failure is kept.
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/' && folder.back() != L':' &&
            !CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            failure = GetLastError();
        // Must come before the loop's step, since npos + 1 wraps to 0 and the search would start
        // again.
        if (end == std::wstring::npos) break;
    }
    try {
        return THeldFolder(hostPath);
    } catch (const EFOpenError&) {
        // Whether the folder opens decides the outcome. If it does not, an earlier creation
        // failure explains more than the open error does; with none noted, the open error goes on
        // unchanged.
        if (failure == 0) throw;
        throw MakeFCreateError(win32::NarrowUtf8(host), ReasonOf(failure));
    }
}

int64_t THeldFolder::FreeSpace() const {
    std::wstring root = host_path_.Native;
    // FreeBytes wants the trailing backslash.
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    return win32::FreeBytes(root);
}

// May be called repeatedly: the handle is reset to -1, so it is not closed twice.
void THeldFolder::Close() {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
    handle_ = -1;
}

// Joins text only: the name is not checked and the disk is not asked.
THostPath THeldFolder::HostPathOf(const std::string& name) const {
    std::wstring path = host_path_.Native;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return THostPath{path + win32::Widen(name)};
}

THeldFolder THeldFolder::OpenFolder(const std::string& name) const {
    if (!IsFolderName(name)) throw MakeFOpenError(PathOf(name), kNotAName);
    win32::THandle h;
    // The new handle shares like its parent's, so the subfolder is pinned as well while it is
    // held.
    const DWORD error = OpenRelative(AsHandle(handle_), name, kFolderAccess, kFolderShare, kFileOpen,
                                     kFileDirectoryFile | kFileOpenReparsePoint, h);
    if (error == ERROR_DIRECTORY) throw MakeFOpenError(PathOf(name), "is not a folder");
    if (error != 0) throw MakeFOpenError(PathOf(name), ReasonOf(error));
    BY_HANDLE_FILE_INFORMATION info{};
    // A junction carries the directory attribute too and so passes the folder-only open; it has to
    // be recognised from the opened handle. A failed query is refused the same way.
    if (!InfoOf(h.Get(), info) || IsReparse(info)) throw MakeFOpenError(PathOf(name), "is a symbolic link");
    return Sub(reinterpret_cast<intptr_t>(h.Release()), name, HostPathOf(name));
}

THeldFolder THeldFolder::CreateFolder(const std::string& name, bool* created) const {
    // Cleared first, so that it reads false whenever an exception leaves this method.
    if (created) *created = false;
    if (!IsFolderName(name)) throw MakeFCreateError(PathOf(name), kNotAName);
    win32::THandle h;
    ULONG_PTR information = 0;
    // Opens the folder if it exists and makes it otherwise, in one step, so nothing can slip in
    // between a test and the creation. An existing folder is not an error.
    const DWORD error = OpenRelative(AsHandle(handle_), name, kFolderAccess, kFolderShare, kFileOpenIf,
                                     kFileDirectoryFile | kFileOpenReparsePoint, h, &information);
    if (error == ERROR_DIRECTORY) throw MakeFCreateError(PathOf(name), "is not a folder");
    if (error != 0) throw MakeFCreateError(PathOf(name), ReasonOf(error));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoOf(h.Get(), info) || IsReparse(info)) throw MakeFCreateError(PathOf(name), "is a symbolic link");
    if (created) *created = information == kFileCreated;
    return Sub(reinterpret_cast<intptr_t>(h.Release()), name, HostPathOf(name));
}

bool THeldFolder::RemoveFolder(const std::string& name) const {
    if (!IsFolderName(name)) return false;
    win32::THandle h;
    if (OpenRelative(AsHandle(handle_), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, kFileOpen,
                     kFileDirectoryFile | kFileOpenReparsePoint, h) != 0)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // Only a real, empty folder is removed; a link to a folder is left alone.
    return InfoOf(h.Get(), info) && !IsReparse(info) && MarkDeleted(h.Get());
}

std::unique_ptr<TFileStream> THeldFolder::OpenFile(const std::string& name, uint16_t mode) const {
    const bool create = mode == fmCreate;
    // The steps below count on RefuseOpen not returning: after a failed open, for instance, h
    // holds nothing.
    auto fail = [&](const std::string& reason) { RefuseOpen(name, mode, reason); };
    if (!IsFolderName(name)) fail(kNotAName);
    // This look gives the exact reason for a refusal and clears a link out of the way. Finding
    // nothing is no failure here: the open below then creates the file or reports the error.
    if (const auto entry = Find(name)) {
        if (entry->Kind == TFolderEntry::TKind::Link) {
            // A link is replaced by the new file, never written through; it is not opened.
            if (!create) fail("is a symbolic link");
            if (!DeleteFile(name)) fail("the link at its name cannot be replaced");
        } else if (entry->Kind == TFolderEntry::TKind::Folder) {
            fail("is a directory");
        } else if ((AccessOf(mode) & GENERIC_WRITE) && (entry->Attributes & faReadOnly)) {
            // Windows refuses this itself; Wine run by root would not.
            fail("the file is read-only");
        }
    }
    win32::THandle h;
    const DWORD error =
        OpenRelative(AsHandle(handle_), name, AccessOf(mode), ShareOf(mode), create ? kFileOverwriteIf : kFileOpen,
                     kFileNonDirectoryFile | kFileOpenReparsePoint, h);
    if (error != 0) fail(ReasonOf(error));
    // What was opened is what counts: a link put at the name since it was looked at.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoOf(h.Get(), info) || IsReparse(info)) fail("is a symbolic link");
    return std::make_unique<TFileStream>(TOpenedFile{PathOf(name), reinterpret_cast<intptr_t>(h.Release())});
}

std::optional<TFolderEntry> THeldFolder::Find(const std::string& name) const {
    if (!IsFolderName(name)) return std::nullopt;
    win32::THandle h;
    // Asking for attributes alone does not clash with other handles' sharing, so a file in
    // exclusive use is still found. Nullopt covers any failure to open, not just a missing name.
    if (OpenRelative(AsHandle(handle_), name, FILE_READ_ATTRIBUTES, kShareAll, kFileOpen, kFileOpenReparsePoint, h) !=
        0)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoOf(h.Get(), info)) return std::nullopt;
    TFolderEntry entry;
    entry.Attributes = static_cast<uint16_t>(info.dwFileAttributes & kDosBits);
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes before
    // the shift because shifting a 32-bit value by 32 is undefined.
    entry.Size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    entry.Links = static_cast<int>(info.nNumberOfLinks);
    // The link test comes first, as a junction has both the reparse and the directory bit.
    entry.Kind = IsReparse(info)                                      ? TFolderEntry::TKind::Link
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TFolderEntry::TKind::Folder
                                                                      : TFolderEntry::TKind::File;
    return entry;
}

// A link to a file is itself deleted, not its target. Folders are refused by the open.
bool THeldFolder::DeleteFile(const std::string& name, TReadOnly readOnly) const {
    if (!IsFolderName(name)) return false;
    win32::THandle h;
    // Sharing for deletion is asked of every other handle: a file a stream holds stays.
    if (OpenRelative(AsHandle(handle_), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                     kFileOpen, kFileNonDirectoryFile | kFileOpenReparsePoint, h) != 0)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoOf(h.Get(), info)) return false;
    const DWORD bits = info.dwFileAttributes & kDosBits;
    const bool cleared = (bits & FILE_ATTRIBUTE_READONLY) != 0;
    // Windows will not mark a read-only file deleted, so the bit is cleared first, unless the
    // caller asked to keep such files. Bits 0x21 become 0x20 here.
    if (cleared && (readOnly == TReadOnly::Keep || !SetDosBits(h.Get(), bits & ~FILE_ATTRIBUTE_READONLY))) return false;
    if (MarkDeleted(h.Get())) return true;
    // The deletion failed, so the file gets back the bits it had, read-only included.
    if (cleared) SetDosBits(h.Get(), bits);
    return false;
}

bool THeldFolder::SetAttributes(const std::string& name, uint16_t attributes) const {
    if (!IsFolderName(name)) return false;
    win32::THandle h;
    if (OpenRelative(AsHandle(handle_), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, kFileOpen,
                     kFileOpenReparsePoint, h) != 0)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InfoOf(h.Get(), info) || IsReparse(info)) return false;
    // The directory bit follows what the entry is, not what the caller passes: 0x11 on a file sets
    // only 0x01.
    DWORD bits = attributes & (kDosBits & ~FILE_ATTRIBUTE_DIRECTORY);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) bits |= FILE_ATTRIBUTE_DIRECTORY;
    return SetDosBits(h.Get(), bits);
}

bool THeldFolder::Rename(const std::string& from, const std::string& to) const {
    if (!IsFolderName(from) || !IsFolderName(to)) return false;
    // A file or link at the new name is replaced, but a folder there is refused beforehand.
    if (const auto target = Find(to); target && target->Kind == TFolderEntry::TKind::Folder) return false;
    win32::THandle h;
    if (OpenRelative(AsHandle(handle_), from, DELETE, kShareAll, kFileOpen, kFileOpenReparsePoint, h) != 0)
        return false;
    if (!Nt().SetInformation) return false;
    const std::wstring wide = win32::Widen(to);
    // The rename's record ends in the name's first character; the rest follows it. (Called
    // directly: Wine's SetFileInformationByHandle takes no RootDirectory.)
    struct TRenameInformation {
        BOOLEAN ReplaceIfExists;
        HANDLE RootDirectory;
        ULONG FileNameLength;
        WCHAR FileName[1];
    };
    // The name's bytes are added to the full record size, so the buffer is a little larger than
    // needed. In a 64-bit build the record takes 24 bytes, so "a.txt" gets 34, with FileNameLength
    // 10.
    std::vector<unsigned char> buffer(sizeof(TRenameInformation) + wide.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<TRenameInformation*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // The new name is resolved from the held folder too, so the entry stays in this folder
    // whatever happens to the path above it.
    rename->RootDirectory = AsHandle(handle_);
    rename->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
    std::copy(wide.begin(), wide.end(), rename->FileName);
    IO_STATUS_BLOCK io{};
    return Nt().SetInformation(h.Get(), &io, rename, static_cast<ULONG>(buffer.size()), kFileRenameInformation) >= 0;
}

}  // namespace presetup
