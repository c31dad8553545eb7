// Expanding an archive into files: the entry loop and the file-system checks around it.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "archive/arkive.h"
#include "archive/entry_walk.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"

namespace presetup {

namespace {

constexpr int32_t kLongintMax = std::numeric_limits<int32_t>::max();
constexpr size_t kMaxPath = 255;

// Reasons for writing an entry nowhere.
constexpr const char* kUnsafeName = "unsafe entry name";
constexpr const char* kPathTooLong = "path longer than 255 characters";
constexpr const char* kThroughLink = "a folder on its path is a symbolic link";
constexpr const char* kFolderAtName = "a folder stands at its name";
constexpr const char* kReadOnlyAtName = "the file at its name is read-only";
constexpr const char* kCannotOpenAtName = "what stands at its name cannot be replaced: ";
constexpr const char* kNoFolder = "its folder cannot be created";

// Whether a folder of path below base is a symbolic link: writing through it would land
// wherever the link leads. base (the target folder) is the caller's own and not examined.
bool ThroughLink(const std::string& path, const std::string& base) {
    size_t from = 0;
    if (!base.empty() && path.size() > base.size() && dos::SameTextAZ(path.substr(0, base.size()), base))
        from = base.size();
    for (size_t i = path.find('\\', from); i != std::string::npos; i = path.find('\\', i + 1)) {
        const std::string folder = path.substr(0, i);
        if (folder.empty() || folder.back() == ':' || folder.back() == '\\') continue;
        if (IsSymbolicLink(folder)) return true;
    }
    return false;
}

// Whether anything stands at path: a file, a folder, or a link, also one that leads nowhere.
// (By attributes, not by a directory search, which would read the whole folder each time.)
bool NameTaken(const std::string& path) { return FileGetAttr(path) >= 0 || IsSymbolicLink(path); }

// A name beside path that nothing stands at, for the temporary file of a replacement.
std::string TemporaryNameBeside(const std::string& path) {
    const std::string folder = dos::ExtractFilePath(path);
    for (unsigned n = 0; n <= 0xFFFF; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "~ark%04X.tmp", n);
        const std::string candidate = folder + name;
        if (!NameTaken(candidate)) return candidate;
    }
    throw MakeFCreateError(path, "no free name for a temporary file beside it");
}

// What keeps an entry from replacing what stands at path, empty for nothing: a folder, a
// read-only file, a file another stream holds, a device. A link, FIFO or socket is replaced
// whatever it leads to, as none holds a file's bytes.
std::string Obstacle(const std::string& path) {
    if (IsSymbolicLink(path) || IsFifoOrSocket(path)) return {};
    const int attr = FileGetAttr(path);
    if (attr < 0) return {};
    if (attr & faDirectory) return kFolderAtName;
    if (attr & faReadOnly) return kReadOnlyAtName;
    try {
        TFileStream probe(path, fmOpenReadWrite | fmShareExclusive);
    } catch (const EFOpenError& e) {
        return std::string(kCannotOpenAtName) + e.what();
    }
    return {};
}

// The output file of one entry. Written straight into its path, closing it ends with the
// entry's attributes on every way out but a refused key, where the file is deleted instead.
// Replacing only once verified, only Close() keeps it: over what stood at the path it is
// written into a temporary file that Close() renames into place (over a link itself, not
// what it leads to); where nothing stood it is written in place. Every other way out deletes it.
class TOutputFile {
public:
    TOutputFile(const std::string& path, uint16_t attributes, bool replaceWhenVerified)
        : path_(path), attributes_(attributes) {
        if (replaceWhenVerified && NameTaken(path)) {
            CheckReplaceable(path);
            temporary_ = TemporaryNameBeside(path);
        } else {
            fresh_ = replaceWhenVerified;
        }
        stream_ = std::make_unique<TFileStream>(WritePath(), fmCreate);
    }
    // The way out after a failure: the failure already leaving must not be replaced, and a
    // destructor must not raise (the path's conversion can run out of memory), so a failure to
    // set the attributes here leaves the file as it is.
    ~TOutputFile() {
        try {
            if (!temporary_.empty() || fresh_)
                Discard();
            else
                Close();
        } catch (...) {}
    }
    // The normal way out, whose failures leave as they are.
    void Close() {
        if (!stream_) return;
        stream_.reset();
        fresh_ = false;
        if (!temporary_.empty()) {
            if (!RenameReplacing(temporary_, path_)) {
                DeleteFile(temporary_);
                temporary_.clear();
                throw MakeFCreateError(path_, "the expanded file cannot be renamed into place");
            }
            temporary_.clear();
        }
        FileSetAttr(path_, attributes_);
    }
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TFileStream& Stream() { return *stream_; }
    void Discard() {
        if (!stream_) return;
        stream_.reset();
        DeleteFile(WritePath());
        temporary_.clear();
        fresh_ = false;
    }

private:
    const std::string& WritePath() const { return temporary_.empty() ? path_ : temporary_; }

    // What a create of path would refuse, refused before anything is written.
    static void CheckReplaceable(const std::string& path) {
        const std::string obstacle = Obstacle(path);
        if (!obstacle.empty()) throw MakeFCreateError(path, obstacle);
    }

    std::string path_;
    std::string temporary_;  // empty: written straight into path_
    bool fresh_ = false;     // written into path_, where nothing stood, until verified
    uint16_t attributes_;
    std::unique_ptr<TFileStream> stream_;
};

}  // namespace

void TArkive::ExpandArchive(const std::string& FileName, TStringList* List) {
    TFileStream stream(FileName, fmOpenRead | fmShareExclusive);
    ExpandFromStream(stream, List);
}

void TArkive::ExpandFromStream(TStream& Stream, TStringList* List) {
    TStringList written;
    CurrentEntry.clear();
    TEntryWalk walk(*this, Stream);
    bool walkedToTheEnd = false;
    for (;; CurrentEntry.clear()) {
        if (!walk.Next()) {
            walkedToTheEnd = true;
            break;
        }
        const TEntryHeader& entry = walk.Entry();
        const std::string& name = walk.Name();
        CurrentEntry = name;
        if (List && !NameInList(*List, name)) {
            walk.Count();
            continue;
        }

        std::string path = name;
        if (path.empty() || path[0] != '\\') path = TargetPath() + path;
        const std::string proposed = path;
        if (OnCheckFile) {
            OnCheckFile(path, pmExpand);
            if (path.empty()) continue;
            if (path == "*") {
                CurrentEntry.clear();
                break;
            }
        }
        // A name that could reach outside its folder is written nowhere (a path the handler
        // chose is the caller's own), nor a path the format cannot hold or one that leads
        // through a link; with a handler to hear it, nor one whose name is taken by what it
        // cannot replace. A bound handler's refusals count as read, so that the walk ends
        // where the archive does.
        std::string refusal;
        if (path.size() > kMaxPath)
            refusal = kPathTooLong;
        else if (path == proposed && IsUnsafeEntryName(name))
            refusal = kUnsafeName;
        else if (ThroughLink(path, TargetPath()))
            refusal = kThroughLink;
        else if (OnRefuseEntry)
            refusal = Obstacle(path);
        if (!refusal.empty()) {
            if (OnRefuseEntry) {
                OnRefuseEntry(name, refusal);
                walk.Count();
            } else if (ExceptionOnFileError) {
                throw MakeFCreateError(path, refusal);
            }
            continue;
        }

        if (SpaceForFile(path) < entry.OriginalSize) throw EInsufficientDiskSpace(path);
        if (MakeDirectories) {
            try {
                CreateDirectoryPath(dos::ExtractFilePath(path));
            } catch (const EInOutError&) {
                if (!OnRefuseEntry) throw;
                OnRefuseEntry(name, kNoFolder);
                walk.Count();
                continue;
            }
        }

        // A link, or a file with other names, is replaced, never written through.
        const bool replace = ReplaceWhenVerified || IsSymbolicLink(path) || FileLinkCount(path) > 1;
        std::unique_ptr<TOutputFile> output;
        try {
            output = std::make_unique<TOutputFile>(path, entry.Attributes, replace);
        } catch (const EFCreateError&) {
            if (ExceptionOnFileError) throw;
            continue;
        }

        try {
            ExpandEntry(output->Stream(), walk.Data(), entry.CompressedSize, entry.OriginalSize, entry.Checksum,
                        entry.Method, walk.Id(), entry.Lock);
        } catch (const EInvalidKey&) {
            output->Discard();
            throw;
        }
        output->Stream().SetDosDateTime(entry.DateTime);
        // The archive keeps no mode: a script or a native program is told by its first bytes.
        output->Stream().MarkExecutableIfProgram();
        output->Close();
        written.push_back(path);
        walk.Count();
    }
    if (RequireWholeArchive && walkedToTheEnd && walk.End() != TEntryWalk::TEnd::TotalMet)
        throw EArchiveEndsEarly(walk.Total(), walk.Header().TotalSize, walk.End() == TEntryWalk::TEnd::InsideHeader);
    if (List) *List = std::move(written);
}

bool TArkive::NameInList(const TStringList& List, const std::string& Name) {
    return std::any_of(List.begin(), List.end(), [&](const std::string& item) { return dos::SameTextAZ(item, Name); });
}

int32_t TArkive::SpaceForFile(const std::string& Path) const {
    if (!CheckSpaceBeforeExpand) return kLongintMax;
    // The path as given: names are found without case either way, and a spelling that
    // exists is found at once.
    const std::string& s = Path;
    int drive = 0;
    if (s.size() > 1 && s[1] == ':') drive = static_cast<unsigned char>(dos::UpperCaseAZ(s.substr(0, 1))[0]) - 64;
    const int64_t free = DiskFree(drive, s);
    int64_t result = kLongintMax;
    if (free >= 0) result = std::min<int64_t>(free, kLongintMax);
    // A FIFO or socket at the name holds no bytes and is replaced, not opened.
    if (result != kLongintMax && FileExists(s) && !IsFifoOrSocket(s)) {
        try {
            TFileStream existing(s, fmOpenRead | fmShareDenyNone);
            result = std::min<int64_t>(result + existing.Size(), kLongintMax);
        } catch (const EFOpenError& e) {
            throw MakeInOutError(5, e.what());
        }
    }
    return static_cast<int32_t>(result);
}

void TArkive::CreateDirectoryPath(const std::string& Path) const {
    std::string s = Path;
    if (s.empty()) return;
    if (s.back() == '\\') s.pop_back();
    if (s.size() < 3 || DirectoryPresent(s)) return;
    std::string parent = dos::ExtractFilePath(s);
    if (!parent.empty() && parent.back() == '\\') parent.pop_back();
    // A path whose directory part is itself ("X:" forms) has no parent to create first.
    if (parent != s) CreateDirectoryPath(dos::ExtractFilePath(s));
    if (!CreateDir(s)) throw MakeInOutError(5, "cannot create directory " + s);
}

bool TArkive::DirectoryPresent(const std::string& Path) {
    std::string s = Path;
    if (!s.empty() && s.back() == '\\') s.pop_back();
    if (s.size() == 2 && s[1] == ':') s += "\\*.*";
    TSearchRec rec;
    return FindFirst(s, faDirectory, rec) && (rec.Attr & faDirectory) != 0;
}

}  // namespace presetup
