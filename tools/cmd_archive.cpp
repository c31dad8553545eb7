// arkive list, extract and test.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/payload.h"
#include "archive/arkive.h"
#include "archive/entry_walk.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/held_folder.h"
#include "platform/host_file.h"
#include "platform/stop_signals.h"
#include "tools/commands.h"
#include "tools/display.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/temp_files.h"

namespace presetup::cli {

namespace {

namespace fs = std::filesystem;

// The entry name of a host path as given: "/" becomes "\", UTF-8 becomes Windows-1252.
std::string EntryName(const std::string& given) {
    std::string name = given;
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    const auto converted = dos::Utf8ToCp1252(name);
    if (!converted) throw EUsageError("file name cannot be stored in Windows-1252: " + given);
    if (converted->size() > 255) throw EUsageError("file name longer than 255 bytes: " + given);
    return *converted;
}

void ApplyKey(TArkive& c, const TParsed& p) {
    if (auto key = p.Value("-k")) c.Key = ParseLongint(*key, "key");
}

std::string FormatDosTime(uint32_t t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (t >> 25), (t >> 21) & 15, (t >> 16) & 31,
                  (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2);
    return text;
}

std::string FormatAttributes(uint16_t a) {
    std::string s = "----";
    if (a & faReadOnly) s[0] = 'R';
    if (a & faHidden) s[1] = 'H';
    if (a & faSysFile) s[2] = 'S';
    if (a & faArchive) s[3] = 'A';
    return s;
}

// ARCHIVE: a file, or standard input for "-" and for /dev/stdin when that is a pipe (file
// streams open regular files only); the entry walk reads a pipe forward. A setup file (a
// bootstrapper of either target, signed or not) is read from the archive its payload carries.
std::unique_ptr<TStream> OpenArchive(const std::string& given, uint16_t mode) {
    std::error_code ec;
    if (given == "-" || (given == "/dev/stdin" && !fs::is_regular_file(given, ec)))
        return std::make_unique<THandleStream>(0);
    // By its host name: any name the host allows, in any folder.
    auto file = std::make_unique<TFileStream>(THostPath{fs::absolute(HostPath(given), ec).native()}, mode);
    uint8_t magic[sizeof kArchiveMagic] = {};
    if (file->Read(magic, sizeof magic) != sizeof magic || !BeginsWithArchiveMagic(magic, sizeof magic)) {
        const TPayload payload = ReadPayload(*file);
        if (payload.Present) {
            file->SetPosition(payload.ArchiveStart);
            return file;
        }
    }
    // Anything else is read as an archive, and its header says what it is.
    file->SetPosition(0);
    return file;
}

// The archive's name for messages: as given on the command line.
std::string Named(const std::string& archive, const std::string& entry = {}) {
    return entry.empty() ? archive + ": " : archive + ": " + ShownName(entry) + ": ";
}

// Says, once the walk is over, whether the archive ended before its header's total was met.
bool EndedEarly(const TEntryWalk& walk, const std::string& archive) {
    if (walk.End() == TEntryWalk::TEnd::TotalMet) return false;
    std::fprintf(stderr, "arkive: %s%s\n", Named(archive).c_str(), walk.EndsEarly().what());
    return true;
}

// A report on standard output that could not be written whole (a full disk, a closed pipe)
// fails the command: nobody has read it.
int ReportWritten(const char* command, int code) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    std::fprintf(stderr, "arkive %s: cannot write the report to standard output: %s\n", command, std::strerror(errno));
    return 1;
}

// The walk's next entry; a damaged header leaves naming the archive.
bool NextEntry(TEntryWalk& walk, const std::string& archive) {
    try {
        return walk.Next();
    } catch (const Exception& e) {
        throw Exception(Named(archive) + ShownMessage(e.what()));
    }
}

// The output of test: bytes are counted, not kept, and a long entry shows its progress by the
// bytes it expanded to, which a small input can make large.
class TProgressSink : public TStream {
public:
    TProgressSink(TShowProgressEvent progress, int32_t expected)
        : progress_(std::move(progress)), expected_(expected) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override {
        const int64_t before = written_;
        written_ += count;
        constexpr int64_t kStep = 1 << 20;
        if (progress_ && expected_ > 0 && before / kStep != written_ / kStep) {
            int32_t percentage = static_cast<int32_t>(std::min<int64_t>(written_ * 100 / expected_, 100));
            progress_(percentage);
        }
        return count;
    }
    int64_t Seek(int64_t, SeekOrigin) override { return written_; }
    int64_t Size() override { return written_; }

private:
    TShowProgressEvent progress_;
    int32_t expected_;
    int64_t written_ = 0;
};

}  // namespace

int CmdList(const TArgs& args) {
    const TParsed p = ParseOptions(args, {}, {});
    if (p.Operands.size() != 1) throw EUsageError("list needs exactly one archive");
    const std::string& given = p.Operands[0];
    TArkive c;
    c.OnRecognize = [](const std::string&, bool& recognized) { recognized = true; };
    const std::unique_ptr<TStream> archive = OpenArchive(given, fmOpenRead | fmShareDenyWrite);
    TEntryWalk walk(c, *archive);
    while (NextEntry(walk, given)) {
        const TEntryHeader& e = walk.Entry();
        std::printf("%-4s %10d %10d %s %s %08X %2d %s\n", MethodText(e.Method).c_str(), e.OriginalSize,
                    e.CompressedSize, FormatDosTime(e.DateTime).c_str(), FormatAttributes(e.Attributes).c_str(),
                    static_cast<uint32_t>(e.Checksum), e.Lock, ShownName(walk.Name()).c_str());
        walk.Count();
    }
    return ReportWritten("list", EndedEarly(walk, given) ? 1 : 0);
}

int CmdExtract(const TArgs& args) {
    const TParsed p = ParseOptions(args, {"-d", "-k"}, {});
    if (p.Operands.empty()) throw EUsageError("extract needs an archive");
    const std::string& given = p.Operands[0];
    TArkive c;
    ApplyKey(c, p);
    // Any host path will do: only the entries' names are spoken in Windows-1252.
    const std::string named = p.Value("-d").value_or(".");
    std::error_code ec;
    const fs::path folder = fs::absolute(HostPath(named), ec).lexically_normal();
    // Room for a name below the folder: a longer folder could hold no entry.
    const std::string spoken = dos::FromHostPath(Utf8Of(folder));
    if (spoken.size() + (spoken.ends_with('\\') ? 0 : 1) >= 255)
        throw EUsageError("the folder " + named + " is longer than 254 characters as a DOS path");
    // Held from here on (DIR given as a link: the folder it leads to): every entry is written
    // through it, folder by folder from its own descriptor, so no folder swapped for a link
    // meanwhile can lead outside.
    const THeldFolder target = THeldFolder::Made(THostPath{folder.native()});
    bool refused = false;
    c.OnRefuseEntry = [&](const std::string& name, const std::string& reason) {
        std::fprintf(stderr, "arkive extract: %sskipped (%s)\n", Named(given, name).c_str(), reason.c_str());
        refused = true;
    };
    TStringList selection(p.Operands.begin() + 1, p.Operands.end());
    for (std::string& name : selection) name = EntryName(name);
    std::vector<bool> matched(selection.size(), false);
    PrepareFolderExtraction(c, target, [&](std::string&, TCProcessMode) {
        for (size_t i = 0; i < selection.size(); ++i)
            if (dos::SameTextAZ(selection[i], c.CurrentEntry)) matched[i] = true;
    });
    // A stop signal removes the entry being written: no file is left cut short.
    TRemoveOnStop unfinished;
    c.OnUnfinishedFile = [&](const THostPath& path) { unfinished.Set(path.Native); };
    TTerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    const TStringList wanted = selection;
    try {
        // Opened as ExpandArchive opens it, or read from standard input.
        const std::unique_ptr<TStream> archive = OpenArchive(given, fmOpenRead | fmShareExclusive);
        c.ExpandFromStream(*archive, selection.empty() ? nullptr : &selection);
    } catch (const Exception& e) {
        throw Exception(Named(given, c.CurrentEntry) + ShownMessage(e.what()));
    }
    bool missing = false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (matched[i]) continue;
        std::fprintf(stderr, "arkive extract: %sno entry named %s\n", Named(given).c_str(),
                     ShownName(wanted[i]).c_str());
        missing = true;
    }
    return refused || missing ? 1 : 0;
}

int CmdTest(const TArgs& args) {
    const TParsed p = ParseOptions(args, {"-k"}, {});
    if (p.Operands.size() != 1) throw EUsageError("test needs exactly one archive");
    const std::string& given = p.Operands[0];
    TArkive c;
    ApplyKey(c, p);
    c.VerifyStored = true;
    TTerminalProgress progress;
    const std::unique_ptr<TStream> archive = OpenArchive(given, fmOpenRead | fmShareDenyWrite);
    TEntryWalk walk(c, *archive);
    int good = 0, bad = 0;
    bool damaged = false;
    for (;;) {
        try {
            if (!walk.Next()) break;
        } catch (const Exception& e) {
            // A damaged header: nothing after it can be found.
            std::fprintf(stderr, "arkive test: %s%s\n", Named(given).c_str(), ShownMessage(e.what()).c_str());
            damaged = true;
            break;
        }
        const TEntryHeader& e = walk.Entry();
        progress.SetLabel(ShownName(walk.Name()));
        TProgressSink sink(progress.Handler(), e.OriginalSize);
        try {
            c.ExpandEntry(sink, walk.Data(), e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, walk.Id(), e.Lock);
            ++good;
        } catch (const Exception& ex) {
            std::fprintf(stderr, "arkive test: %s%s\n", Named(given, walk.Name()).c_str(),
                         ShownMessage(ex.what()).c_str());
            ++bad;
        }
        walk.Count();
    }
    if (damaged || EndedEarly(walk, given)) ++bad;
    if (bad > 0) {
        std::printf("%d entries OK, %d with problems\n", good, bad);
        return ReportWritten("test", 1);
    }
    std::printf("%d entries OK\n", good);
    return ReportWritten("test", 0);
}

}  // namespace presetup::cli
