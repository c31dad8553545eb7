// TArkive: the archive component. It expands multi-file archives into files below TargetPath,
// expanding and verifying each entry through the codec driver, and (for the tools) runs single
// codec streams in either direction.
//
// Needs: streams and DOS file services (platform/), the codec table (codecs/).
// Guarantees: failures leave as the engine's exceptions (archive/errors.h) or the platform's;
// every stream, buffer and list is released on every way out. One codec run at a time per
// process: handlers must not start another expansion.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/arkive_types.h"

namespace presetup {

class TStream;
class THeldFolder;
struct TFolderEntry;

constexpr uint8_t caMulti = 1;
constexpr int kArchiveHeaderSize = 21;
constexpr int kEntryHeaderSize = 25;
inline constexpr uint8_t kArchiveMagic[5] = {0x51, 0x45, 0x4C, 0x54, 0x1A};  // "QELT" 0x1A

// The 21-byte archive header, field by field (little-endian on disk).
struct TArchiveHeader {
    uint8_t Magic[5] = {};
    char Id[3] = {};
    int32_t TotalSize = 0;
    uint8_t ArchiveType = 0;
    uint8_t Reserved[4] = {};
    int32_t KeyMark = 0;

    std::array<uint8_t, kArchiveHeaderSize> Encode() const;
    static TArchiveHeader Decode(const uint8_t* bytes);
};

// The 25-byte entry header.
struct TEntryHeader {
    uint16_t NameLength = 0;
    uint32_t DateTime = 0;  // DOS date/time
    uint16_t Attributes = 0;
    int32_t OriginalSize = 0;
    int32_t CompressedSize = 0;
    uint8_t Method = 0;
    int32_t Checksum = 0;
    int32_t Lock = 0;

    std::array<uint8_t, kEntryHeaderSize> Encode() const;
    static TEntryHeader Decode(const uint8_t* bytes);
};

// True for an entry name that could reach outside the folder it is expanded into: a ".."
// component, a drive letter or any colon, a forward slash, or a control character; on Windows
// also a component that names a device (IsDeviceName). A leading backslash is not unsafe: such
// names are root-relative paths on the current drive.
bool IsUnsafeEntryName(const std::string& name);
// True for a path component that Windows takes for a device whatever the folder: CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9 in any case, also with an extension or trailing spaces
// ("con.txt", "NUL ").
bool IsDeviceName(const std::string& component);

// The sum (ByteSum) of the next count bytes of source, read in steps of up to 64 KB and each
// step written to dest when one is given: a stored entry's copy, and the check of a file against
// the entry it was expanded from. Raises EReadError when source ends first.
uint32_t SumOfStream(TStream& source, int64_t count, TStream* dest = nullptr);

// Selection and result list of an expansion.
using TStringList = std::vector<std::string>;

class TArkive;

// Sets c up for an expansion into target, a folder its user names (arkive extract, a setup's
// --extract), held by the caller for the whole expansion, with the same rules everywhere:
// entries below it (TargetPath its DosPath(), TargetFolder the folder; the folders of entries
// made as needed, name by name through it), every failure raised, the free space checked, an
// existing file replaced only once its entry verified, stored entries verified, the whole
// archive required; a root-relative name ("\data\a.txt") lands below TargetPath with its
// leading backslashes stripped. OnCheckFile does the stripping: a caller that wants to see
// each entry as well passes then, which is called first. OnRefuseEntry is the caller's to bind.
void PrepareFolderExtraction(TArkive& c, const THeldFolder& target, TFilenameCheckEvent then = {});

class TComponent {
public:
    std::string Name;
    int32_t Tag = 0;
};

class TArkive : public TComponent {
public:
    // Published properties.
    TPackEvent OnCompress;
    TExpandEvent OnExpand;
    TFilenameCheckEvent OnCheckFile;
    TRecognizeEvent OnRecognize;
    TShowProgressEvent OnShowProgress;
    const std::string& TargetPath() const { return target_path_; }
    // Stores Value, with a backslash appended when it is not empty and does not end with one.
    void SetTargetPath(const std::string& Value);
    bool MakeDirectories = false;
    bool ExceptionOnFileError = false;
    int32_t Key = 0;
    bool CheckSpaceBeforeExpand = false;
    // Expand each entry into a temporary file beside its target and rename it over the target
    // only once the entry is verified, so a failure leaves an existing file as it was.
    // Off, an entry is written straight into its target (the bootstrapper's fixed names).
    bool ReplaceWhenVerified = false;
    // Stored entries (method 0) are verified too: their data must have the header's original
    // size and checksum, else EBadStoredData. Off, they are copied as they stand.
    bool VerifyStored = false;
    // An archive that ends before its entries reach the header's total raises
    // EArchiveEndsEarly once the entries it holds are expanded. Off, the expansion ends there.
    bool RequireWholeArchive = false;
    // When set (the folder TargetPath names, held by the caller), every entry below TargetPath
    // is written through it: each folder of its path opened, or with MakeDirectories created,
    // name by name without following a link, so a folder swapped for a link meanwhile leads
    // nowhere; an archive file in that folder is opened through it too. An entry elsewhere (a
    // root-relative name) has its folder opened by its path, and never made. Unset, each
    // entry's own folder is opened by its path (with MakeDirectories made first).
    const THeldFolder* TargetFolder = nullptr;
    // A read-only file at an entry's name is replaced (only what cannot be replaced fails);
    // off, it is an output file that cannot be created.
    bool ReplaceReadOnly = false;
    // Bound, an entry that cannot be written safely (unsafe name, a path longer than 255
    // characters, a folder on its path that is a symbolic link) or whose name is taken by
    // something it cannot replace (a folder, a read-only file, a file in use, a device; a file
    // where its folder should be) is reported here and skipped, counted as read, and the
    // expansion goes on. Unbound, it is skipped as an output file that cannot be created:
    // EFCreateError when ExceptionOnFileError is set, silently otherwise.
    TRefuseEntryEvent OnRefuseEntry;
    // With ReplaceWhenVerified: told of each file the expansion alone holds while an entry is
    // written into it (its temporary file, or its new name until verified), so that a caller
    // that is stopped from outside can remove it.
    TUnfinishedFileEvent OnUnfinishedFile;
    // Told each entry once its file is complete at Path, verified, with its header.
    std::function<void(const std::string& Path, const TEntryHeader& Entry)> OnEntryWritten;

    // Other fields.
    int32_t ElapsedTime = 0;  // milliseconds of the last entry expansion
    // The name of the entry an expansion is dealing with, empty between entries: after a
    // failure it names the entry that failed (empty when the failure was in no entry).
    std::string CurrentEntry;
    int32_t CompressMargin = 0;  // compressing: bytes the result must stay below its source
    // Compressing: the method's encoder that chooses by cost, where it has one (LH5); the
    // stream is smaller and in the same format, the run several times slower.
    bool CompressBest = false;
    // Expanding: how often the last RunCodec's codec asked for input beyond SourceSize.
    int32_t InputOverrun = 0;

    // Method number of an id: exact match of a built-in id, else 3 when OnRecognize accepts
    // it; raises EUnrecognizedCompressionMethod otherwise.
    int LookupMethod(const std::string& Id) const;

    // Archive format.
    void ReadArchiveHeader(TStream& Stream, TArchiveHeader& Header, std::string& Id) const;
    bool ReadEntryHeader(TStream& Stream, TEntryHeader& Header, std::string& Name) const;
    void MakeArchiveHeader(TArchiveHeader& Header, const std::string& Id, uint8_t ArchiveType, int32_t TotalSize) const;

    // Expansion. List, when given, selects entries by name and receives the paths written.
    void ExpandArchive(const std::string& FileName, TStringList* List = nullptr);
    void ExpandFromStream(TStream& Stream, TStringList* List = nullptr);
    static bool NameInList(const TStringList& List, const std::string& Name);
    int32_t SpaceForFile(const std::string& Path) const;
    // SpaceForFile for a file in a held folder, where Standing stood at its name.
    int32_t SpaceInFolder(const THeldFolder& Folder, const std::optional<TFolderEntry>& Standing) const;
    void CreateDirectoryPath(const std::string& Path) const;
    static bool DirectoryPresent(const std::string& Path);

    // One entry: returns only when expanded and verified.
    void ExpandEntry(TStream& Dest, TStream& Source, int32_t CompressedSize, int32_t OriginalSize, int32_t Checksum,
                     uint8_t Method, const std::string& Id, int32_t Lock);

    // One codec run. Checksum receives the input sum (compressing) or the output sum
    // (expanding) after a normal return. Returns the bytes written.
    int32_t RunCodec(TStream& Dest, TStream& Source, int32_t SourceSize, int32_t DestSize, int Method,
                     int32_t& Checksum, TCProcessMode Mode, bool Unscramble);

private:
    std::string target_path_;
};

}  // namespace presetup
