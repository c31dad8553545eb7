// Expanding an archive into files: the entry loop and the file-system checks around it.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "archive/arkive.h"
#include "archive/entry_output.h"
#include "archive/entry_walk.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/held_folder.h"

namespace presetup {

namespace {

constexpr int32_t kLongintMax = std::numeric_limits<int32_t>::max();
constexpr size_t kMaxPath = 255;

}  // namespace

void PrepareFolderExtraction(TArkive& c, const THeldFolder& target, TFilenameCheckEvent then) {
    c.SetTargetPath(target.DosPath());
    c.TargetFolder = &target;
    c.MakeDirectories = true;
    c.ExceptionOnFileError = true;
    c.CheckSpaceBeforeExpand = true;
    c.ReplaceWhenVerified = true;
    c.VerifyStored = true;
    c.RequireWholeArchive = true;
    // A name that is unsafe even when stripped is left for the expansion to refuse.
    c.OnCheckFile = [&c, then = std::move(then)](std::string& path, TCProcessMode mode) {
        if (then) then(path, mode);
        if (path.empty() || path[0] != '\\') return;
        const size_t first = path.find_first_not_of('\\');
        const std::string stripped = first == std::string::npos ? std::string() : path.substr(first);
        if (!IsUnsafeEntryName(stripped)) path = c.TargetPath() + stripped;
    };
}

void TArkive::ExpandArchive(const std::string& FileName, TStringList* List) {
    // An archive in the held target folder is opened through it, as its entries are written.
    const std::string folder = dos::ExtractFilePath(dos::ExpandFileName(FileName));
    std::unique_ptr<TFileStream> stream;
    if (TargetFolder && dos::SameTextAZ(folder, TargetFolder->DosPath()))
        stream = TargetFolder->OpenFile(dos::ExtractFileName(FileName), fmOpenRead | fmShareExclusive);
    else
        stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareExclusive);
    ExpandFromStream(*stream, List);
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
        TEntryPlace place;
        if (refusal.empty()) {
            try {
                if (const char* onTheWay = FindEntryPlace(*this, path, place)) refusal = onTheWay;
            } catch (const EInOutError&) {
                if (!OnRefuseEntry) throw;
                refusal = kNoFolder;
            } catch (const EFCreateError&) {
                if (ExceptionOnFileError) throw;
                continue;
            }
        }
        if (refusal.empty() && OnRefuseEntry) refusal = Obstacle(place, ReplaceReadOnly);
        if (!refusal.empty()) {
            if (OnRefuseEntry) {
                OnRefuseEntry(name, refusal);
                walk.Count();
            } else if (ExceptionOnFileError) {
                throw MakeFCreateError(path, refusal);
            }
            continue;
        }

        // A folder no DOS path names is measured, and named, through the folder itself.
        const bool dosNamed = place.Folder->DosNamed();
        if ((dosNamed ? SpaceForFile(path) : SpaceInFolder(*place.Folder, place.Standing)) < entry.OriginalSize)
            throw EInsufficientDiskSpace(dosNamed ? path : place.Folder->PathOf(place.Name));
        std::unique_ptr<TOutputFile> output;
        try {
            output = std::make_unique<TOutputFile>(place, entry.Attributes, ReplaceWhenVerified, ReplaceReadOnly,
                                                   OnUnfinishedFile);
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
        if (OnEntryWritten) OnEntryWritten(path, entry);
        written.push_back(path);
        walk.Count();
    }
    if (RequireWholeArchive && walkedToTheEnd && walk.End() != TEntryWalk::TEnd::TotalMet)
        throw walk.EndsEarly();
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

int32_t TArkive::SpaceInFolder(const THeldFolder& Folder, const std::optional<TFolderEntry>& Standing) const {
    if (!CheckSpaceBeforeExpand) return kLongintMax;
    const int64_t free = DiskFree(Folder);
    if (free < 0) return kLongintMax;
    // What stands at the name is replaced, and its bytes count as room.
    const int64_t replaced = Standing && Standing->Kind == TFolderEntry::TKind::File ? Standing->Size : 0;
    return static_cast<int32_t>(std::min<int64_t>(free + replaced, kLongintMax));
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
