// Expanding an archive into files: the entry loop and the file-system checks around it.
#include <algorithm>
#include <limits>
#include <memory>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"

namespace presetup {

namespace {

constexpr int32_t kLongintMax = std::numeric_limits<int32_t>::max();
constexpr size_t kMaxPath = 255;

// Longint addition as the format's 32-bit fields need it: sizes near 2^31 wrap instead of
// overflowing, so a hostile total cannot make the count undefined.
int32_t AddLongint(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void SkipData(TStream& stream, int32_t compressedSize) {
    // A negative size is consumed as 0, as the expansion of such an entry does; seeking back
    // would read the same entry again and again.
    if (compressedSize > 0) stream.Seek(compressedSize, SeekOrigin::soCurrent);
}

// The output file of one entry. Closing it ends with the entry's attributes, on every way out
// but a refused key, where the file is deleted instead.
class OutputFile {
public:
    OutputFile(const std::string& path, uint16_t attributes)
        : path_(path), attributes_(attributes), stream_(std::make_unique<TFileStream>(path, fmCreate)) {}
    // The way out after a failure: the failure already leaving must not be replaced, and a
    // destructor must not raise (the path's conversion can run out of memory), so a failure to
    // set the attributes here leaves the file as it is.
    ~OutputFile() {
        try {
            Close();
        } catch (...) {
        }
    }
    // The normal way out, whose failures leave as they are.
    void Close() {
        if (!stream_) return;
        stream_.reset();
        FileSetAttr(path_, attributes_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    TFileStream& Stream() { return *stream_; }
    void Discard() {
        stream_.reset();
        DeleteFile(path_);
    }

private:
    std::string path_;
    uint16_t attributes_;
    std::unique_ptr<TFileStream> stream_;
};

} // namespace

void TArkive::ExpandArchive(const std::string& FileName, TStringList* List) {
    TFileStream stream(FileName, fmOpenRead | fmShareExclusive);
    ExpandFromStream(stream, List);
}

void TArkive::ExpandFromStream(TStream& Stream, TStringList* List) {
    TStringList written;
    TArchiveHeader header;
    std::string id;
    ReadArchiveHeader(Stream, header, id);

    int32_t total = 0;
    TEntryHeader entry;
    std::string name;
    while (ReadEntryHeader(Stream, entry, name)) {
        if (total >= header.TotalSize) break;
        if (List && !NameInList(*List, name)) {
            SkipData(Stream, entry.CompressedSize);
            total = AddLongint(total, entry.OriginalSize);
            continue;
        }

        std::string path = name;
        if (path.empty() || path[0] != '\\') path = TargetPath() + path;
        if (path.size() > kMaxPath) path.resize(kMaxPath);
        const std::string proposed = path;
        if (OnCheckFile) {
            OnCheckFile(path, pmExpand);
            if (path.size() > kMaxPath) path.resize(kMaxPath);
            if (path.empty()) {
                SkipData(Stream, entry.CompressedSize);
                continue;
            }
            if (path == "*") break;
        }
        // A name that could reach outside its folder is written nowhere; a path the handler
        // chose is the caller's own.
        const bool refused = path == proposed && IsUnsafeEntryName(name);

        if (!refused && SpaceForFile(path) < entry.OriginalSize) throw EInsufficientDiskSpace(path);
        if (!refused && MakeDirectories) CreateDirectoryPath(dos::ExtractFilePath(path));

        std::unique_ptr<OutputFile> output;
        try {
            if (refused) throw MakeFCreateError(path, "unsafe entry name");
            output = std::make_unique<OutputFile>(path, entry.Attributes);
        } catch (const EFCreateError&) {
            if (ExceptionOnFileError) throw;
            SkipData(Stream, entry.CompressedSize);
            continue;
        }

        try {
            ExpandEntry(output->Stream(), Stream, entry.CompressedSize, entry.OriginalSize, entry.Checksum,
                        entry.Method, id, entry.Lock);
        } catch (const EInvalidKey&) {
            output->Discard();
            throw;
        }
        output->Stream().SetDosDateTime(entry.DateTime);
        written.push_back(path);
        output->Close();
        total = AddLongint(total, entry.OriginalSize);
    }
    if (List) *List = std::move(written);
}

bool TArkive::NameInList(const TStringList& List, const std::string& Name) {
    return std::any_of(List.begin(), List.end(),
                       [&](const std::string& item) { return dos::SameTextAZ(item, Name); });
}

int32_t TArkive::SpaceForFile(const std::string& Path) const {
    if (!CheckSpaceBeforeExpand) return kLongintMax;
    const std::string s = dos::UpperCaseAZ(Path);
    int drive = 0;
    if (s.size() > 1 && s[1] == ':') drive = static_cast<unsigned char>(s[0]) - 64;
    const int64_t free = DiskFree(drive);
    int64_t result = kLongintMax;
    if (free >= 0) result = std::min<int64_t>(free, kLongintMax);
    if (result != kLongintMax && FileExists(s)) {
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

} // namespace presetup
