// The place and the output file of an expanded entry.
#include "archive/entry_output.h"

#include "archive/arkive.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"

namespace presetup {

namespace {

constexpr const char* kFolderUnusable = "its folder cannot be used: ";
constexpr const char* kCannotMakeFolder = "cannot create directory ";

// Whether path begins with base (a folder's DOS path) and goes on beyond it.
bool LiesBelow(const std::string& path, const std::string& base) {
    return !base.empty() && path.size() > base.size() && dos::SameTextAZ(path.substr(0, base.size()), base);
}

// Whether a folder of path below base is a symbolic link: writing through it would land
// wherever the link leads. base (the target folder) is the caller's own and not examined.
bool ThroughLink(const std::string& path, const std::string& base) {
    const size_t from = LiesBelow(path, base) ? base.size() : 0;
    for (size_t i = path.find('\\', from); i != std::string::npos; i = path.find('\\', i + 1)) {
        const std::string folder = path.substr(0, i);
        if (folder.empty() || folder.back() == ':' || folder.back() == '\\') continue;
        if (IsSymbolicLink(folder)) return true;
    }
    return false;
}

// The rest of path below base, when path lies below it.
std::optional<std::string> Below(const std::string& path, const std::string& base) {
    if (!LiesBelow(path, base)) return std::nullopt;
    return path.substr(base.size());
}

// What keeps an entry from replacing what stands at its place; empty for nothing.
std::string ObstacleAt(const TEntryPlace& place, bool replaceReadOnly) {
    const std::optional<TFolderEntry>& entry = place.Standing;
    if (!entry || entry->Kind == TFolderEntry::TKind::Link || entry->Kind == TFolderEntry::TKind::Pipe) return {};
    if (entry->Kind == TFolderEntry::TKind::Folder) return kFolderAtName;
    const bool readOnly = (entry->Attributes & faReadOnly) != 0;
    if (readOnly && !replaceReadOnly) return kReadOnlyAtName;
    try {
        place.Folder->OpenFile(place.Name, (readOnly ? fmOpenRead : fmOpenReadWrite) | fmShareExclusive);
    } catch (const EFOpenError& e) {
        return std::string(kCannotOpenAtName) + e.what();
    }
    return {};
}

// What a create would refuse, refused before anything is written (unless the place was
// cleared already).
void CheckReplaceable(TEntryPlace& place, bool replaceReadOnly) {
    if (place.Cleared) return;
    const std::string obstacle = Obstacle(place, replaceReadOnly);
    if (!obstacle.empty()) throw MakeFCreateError(place.Folder->PathOf(place.Name), obstacle);
}

}  // namespace

const char* FindEntryPlace(const TArkive& c, const std::string& path, TEntryPlace& place) {
    const std::optional<std::string> rest = c.TargetFolder ? Below(path, c.TargetPath()) : std::nullopt;
    try {
        if (rest) {
            // Name by name from the held folder: no folder on the way is looked up by a path.
            const THeldFolder* at = c.TargetFolder;
            size_t from = 0;
            for (size_t end = rest->find('\\'); end != std::string::npos;
                 from = end + 1, end = rest->find('\\', from)) {
                const std::string name = rest->substr(from, end - from);
                if (name.empty()) continue;
                const std::optional<TFolderEntry> entry = at->Find(name);
                if (entry && entry->Kind == TFolderEntry::TKind::Link) return kThroughLink;
                std::optional<THeldFolder> next;
                if (!c.MakeDirectories) {
                    next.emplace(at->OpenFolder(name));
                } else {
                    try {
                        next.emplace(at->CreateFolder(name));
                    } catch (const EFCreateError&) {
                        throw MakeInOutError(5, kCannotMakeFolder + at->PathOf(name));
                    }
                }
                place.Opened = std::move(next);
                at = &*place.Opened;
            }
            place.Folder = at;
            place.Name = rest->substr(from);
        } else {
            if (ThroughLink(path, c.TargetPath())) return kThroughLink;
            std::string folder = dos::ExtractFilePath(path);
            // Folders are made only below a held target: what lies outside it is not the caller's.
            if (c.MakeDirectories && !c.TargetFolder) c.CreateDirectoryPath(folder);
            if (folder.empty()) folder = dos::GetCurrentDir();
            place.Opened.emplace(folder);
            place.Folder = &*place.Opened;
            place.Name = dos::ExtractFileName(path);
        }
        place.Standing = place.Folder->Find(place.Name);
        return nullptr;
    } catch (const EFOpenError& e) {
        throw MakeFCreateError(path, kFolderUnusable + std::string(e.what()));
    }
}

TOutputFile::TOutputFile(TEntryPlace& place, uint16_t attributes, bool replaceWhenVerified, bool replaceReadOnly,
                         const TUnfinishedFileEvent& unfinished)
    : folder_(*place.Folder), name_(place.Name), replace_read_only_(replaceReadOnly), attributes_(attributes) {
    const std::optional<TFolderEntry>& standing = place.Standing;
    // A link, a file with other names, and (when asked) a read-only file are replaced, never
    // written through.
    const bool replace =
        replaceWhenVerified ||
        (standing && (standing->Kind == TFolderEntry::TKind::Link ||
                      (standing->Kind == TFolderEntry::TKind::File &&
                       (standing->Links > 1 || (replaceReadOnly && (standing->Attributes & faReadOnly))))));
    const bool beside = replace && standing;
    if (beside) CheckReplaceable(place, replaceReadOnly);
    fresh_ = replace && !beside;
    if (unfinished && (beside || fresh_)) unfinished_ = &unfinished;
    try {
        if (beside) {
            replacing_ = std::make_unique<TReplacingFile>(folder_, name_, unfinished_);
        } else {
            if (unfinished_) (*unfinished_)(folder_.HostPathOf(name_));
            stream_ = folder_.OpenFile(name_, fmCreate);
        }
    } catch (...) {
        Finished();
        throw;
    }
}

TFileStream& TOutputFile::Stream() { return replacing_ ? replacing_->FileStream() : *stream_; }

void TOutputFile::Finished() {
    if (unfinished_) (*unfinished_)(THostPath{});
    unfinished_ = nullptr;
}

TOutputFile::~TOutputFile() {
    try {
        if (replacing_ || fresh_)
            Discard();
        else
            Close();
    } catch (...) {}
}

void TOutputFile::Close() {
    if (!stream_ && !replacing_) return;
    stream_.reset();
    if (replacing_) replacing_->CloseStream();
    fresh_ = false;
    // A stop from now on leaves a whole file: the new one, or the temporary one beside the old.
    Finished();
    if (replacing_) {
        // Windows renames over no read-only file: the one being replaced loses the attribute.
        if (replace_read_only_) {
            if (const auto standing = folder_.Find(name_);
                standing && standing->Kind == TFolderEntry::TKind::File && (standing->Attributes & faReadOnly))
                folder_.SetAttributes(name_, standing->Attributes & ~faReadOnly);
        }
        std::string why;
        const bool replaced = replacing_->Replace(why);
        replacing_.reset();  // a temporary that could not be renamed is removed
        if (!replaced) throw MakeFCreateError(folder_.PathOf(name_), "the expanded file cannot be renamed into place");
    }
    folder_.SetAttributes(name_, attributes_);
}

void TOutputFile::Discard() {
    if (replacing_) {
        replacing_.reset();
    } else if (stream_) {
        stream_.reset();
        folder_.DeleteFile(name_);
    } else {
        return;
    }
    Finished();
    fresh_ = false;
}

std::string Obstacle(TEntryPlace& place, bool replaceReadOnly) {
    std::string obstacle = ObstacleAt(place, replaceReadOnly);
    place.Cleared = obstacle.empty();
    return obstacle;
}

}  // namespace presetup
