// A folder held open, and every file operation inside it made relative to that open folder.
//
// Work that must stay in the folder that was checked (the bootstrapper's C:\temp, the target
// of an extraction) opens the folder once and then names files by one component each, never
// by a path that is looked up again: a folder swapped for a link, renamed or replaced after
// the check changes nothing, since what is held is the folder itself, not its name.
//
//   POSIX    a descriptor opened O_DIRECTORY | O_NOFOLLOW; files and subfolders through
//            openat / fstatat / unlinkat / mkdirat / renameat relative to it, never following
//            a link at the name. Names are looked up without case as dos_path.h does (the
//            exact host name first, else the smallest host name that folds to it).
//   Windows  a handle opened without FILE_SHARE_DELETE, so that while it is held the folder
//            cannot be renamed, removed or replaced by a junction; files and subfolders are
//            opened with NtCreateFile relative to that handle (RootDirectory), with
//            FILE_OPEN_REPARSE_POINT, so a link or junction at a name is seen, not followed.
//            Relative opens need no second lookup of the folder's path, which a check of the
//            final path by name would.
//
// Names are single components in Windows-1252 ("qov.dat", "SETUP.INF"): no separator, no
// "." or "..", no drive, no control character; an operation given any other name fails.
// Needs: exceptions.h, file_stream.h. Guarantees: nothing but the constructors and the
// Open/Create calls raises; every handle is owned and never inherited by started programs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_stream.h"

namespace presetup {

// What stands at a name in a held folder.
struct TFolderEntry {
    // Link: a symbolic link or junction, not followed; Pipe: a FIFO or socket (POSIX), which
    // holds no file's bytes; Device: a device node (POSIX).
    enum class TKind { File, Folder, Link, Pipe, Device };
    TKind Kind = TKind::File;
    uint16_t Attributes = 0;  // DOS bits (file_services.h); faDirectory for a folder
    int64_t Size = 0;
    int Links = 1;  // names of the file (hard links)
};

class THeldFolder {
public:
    // Opens the folder at a DOS path (folders above it are found as dos_path.h finds them). A
    // link or junction at the folder's own name, a file, or a missing folder raise
    // EFOpenError naming the path.
    explicit THeldFolder(const std::string& dosPath);
    // Opens the folder at a host path, whatever names it holds (a name Windows-1252 cannot
    // spell, a backslash inside a POSIX name), with the same refusals, naming the host path.
    // DosPath() is then the nearest DOS spelling (dos_path.h's FromHostPath), which names
    // this folder only when DosNamed(); otherwise messages name files by their host paths.
    explicit THeldFolder(const THostPath& hostPath);
    // The folder at a host path made first, with the folders above it that are missing, as
    // the target of an extraction is; EFCreateError naming the host path when it cannot be.
    // A symbolic link given as the folder is the caller's own choice: on POSIX the folder it
    // leads to is held (Windows refuses it, as the constructor does).
    static THeldFolder Made(const THostPath& hostPath);
    ~THeldFolder();
    THeldFolder(THeldFolder&& other) noexcept;
    THeldFolder& operator=(THeldFolder&& other) noexcept;
    THeldFolder(const THeldFolder&) = delete;
    THeldFolder& operator=(const THeldFolder&) = delete;

    // The DOS path it was opened as, with a trailing backslash; messages name files by it.
    const std::string& DosPath() const { return dos_path_; }
    // Whether DosPath() leads back to this folder: false for a folder opened by a host path
    // that no DOS path spells, and for every folder opened from one.
    bool DosNamed() const { return shown_.empty(); }
    // The path of a name in it for messages and logs: its DOS path (DosPath() + name), or
    // when no DOS path names the folder its host path in UTF-8.
    std::string PathOf(const std::string& name) const;
    // The host path of a name in it, for what only takes a path (a started script's
    // interpreter); it names the folder as it was opened, which may since have moved.
    THostPath HostPathOf(const std::string& name) const;

    // Subfolders, one name each. OpenFolder raises EFOpenError for a missing name, a file or
    // a link; CreateFolder makes the folder when nothing stands at the name and opens it,
    // raising EFCreateError when it cannot or when a file or link stands there.
    THeldFolder OpenFolder(const std::string& name) const;
    THeldFolder CreateFolder(const std::string& name, bool* created = nullptr) const;
    // Removes an empty subfolder (never a link to one); false when it cannot.
    bool RemoveFolder(const std::string& name) const;

    // A file stream on a name, with TFileStream's modes, share rules and errors (naming
    // PathOf(name)). A link at the name is never followed: opening one fails, and fmCreate
    // replaces it (and a FIFO or device) with a new file.
    std::unique_ptr<TFileStream> OpenFile(const std::string& name, uint16_t mode) const;

    // What stands at the name, links not followed; nullopt when nothing (or not a name).
    std::optional<TFolderEntry> Find(const std::string& name) const;
    bool Exists(const std::string& name) const { return Find(name).has_value(); }

    enum class TReadOnly { Keep, Clear };
    // Deletes the file (or a link itself) at name; false when missing, a folder, held open by
    // a stream, or read-only and readOnly is Keep. With Clear a read-only file loses the
    // attribute first (restored should the deletion still fail).
    bool DeleteFile(const std::string& name, TReadOnly readOnly = TReadOnly::Keep) const;
    // Attributes through the file itself (file_services.h's rules); false when missing or a link.
    bool SetAttributes(const std::string& name, uint16_t attributes) const;
    // Renames from to to in this folder in one step, replacing a file or link at to; false
    // when it cannot, both then as they were.
    bool Rename(const std::string& from, const std::string& to) const;

    // Free bytes on the volume that holds the folder, -1 when the host tells none; DiskFree
    // (file_services.h) gives it with the test seam.
    int64_t FreeSpace() const;

    // The descriptor (POSIX) or handle (Windows), for host code that needs one.
    intptr_t Handle() const { return handle_; }

private:
    THeldFolder(intptr_t handle, std::string dosPath, THostPath hostPath, std::string shown = {});
    // The folder of a name in it, as OpenFolder and CreateFolder hold it.
    THeldFolder Sub(intptr_t handle, const std::string& name, THostPath hostPath) const;
    // The DOS path of a folder as DosPath() gives it.
    static std::string FolderPath(const std::string& dosPath);
    // The error of a failed OpenFile(name, mode): EFCreateError for fmCreate, else EFOpenError.
    [[noreturn]] void RefuseOpen(const std::string& name, uint16_t mode, const std::string& reason) const;
    static constexpr const char* kNotAName = "not a name in its folder";
    void Close();

    intptr_t handle_;
    std::string dos_path_;
    THostPath host_path_;
    std::string shown_;  // the host path in UTF-8 with a separator at its end; empty: DosNamed
};

// Whether name is one component a held folder takes (see above).
bool IsFolderName(const std::string& name);

}  // namespace presetup
