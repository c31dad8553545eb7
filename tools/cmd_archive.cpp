// arkive list, extract and test.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/progress.h"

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
    if (!converted) throw UsageError("file name cannot be stored in Windows-1252: " + given);
    if (converted->size() > 255) throw UsageError("file name longer than 255 bytes: " + given);
    return *converted;
}

void ApplyKey(TArkive& c, const Parsed& p) {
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

std::string MethodName(uint8_t method) {
    if (method < kMethodCount) return MethodIds[method];
    std::string name = std::to_string(method);
    return name.insert(0, 1, '#');
}

// Walks the entries as the expansion does: until a header cannot be read or the total is met.
template <class Visit>
void ForEachEntry(TArkive& c, TStream& archive, Visit visit) {
    TArchiveHeader header;
    std::string id;
    c.ReadArchiveHeader(archive, header, id);
    int32_t total = 0;
    TEntryHeader e;
    std::string name;
    while (c.ReadEntryHeader(archive, e, name) && total < header.TotalSize) {
        visit(e, name, id);
        total += e.OriginalSize;
    }
}

} // namespace

int CmdList(const Args& args) {
    const Parsed p = ParseOptions(args, {}, {});
    if (p.operands.size() != 1) throw UsageError("list needs exactly one archive");
    TArkive c;
    c.OnRecognize = [](const std::string&, bool& recognized) { recognized = true; };
    TFileStream archive(HostToDos(p.operands[0]), fmOpenRead | fmShareDenyWrite);
    ForEachEntry(c, archive, [&](const TEntryHeader& e, const std::string& name, const std::string&) {
        std::printf("%-4s %10d %10d %s %s %08X %2d %s\n", MethodName(e.Method).c_str(), e.OriginalSize,
                    e.CompressedSize, FormatDosTime(e.DateTime).c_str(), FormatAttributes(e.Attributes).c_str(),
                    static_cast<uint32_t>(e.Checksum), e.Lock, DosNameToUtf8(name).c_str());
        if (e.CompressedSize > 0) archive.Seek(e.CompressedSize, SeekOrigin::soCurrent);
    });
    return 0;
}

int CmdExtract(const Args& args) {
    const Parsed p = ParseOptions(args, {"-d", "-k"}, {});
    if (p.operands.empty()) throw UsageError("extract needs an archive");
    TArkive c;
    ApplyKey(c, p);
    c.SetTargetPath(HostToDos(p.Value("-d").value_or(".")));
    c.MakeDirectories = true;
    c.ExceptionOnFileError = true;
    // Root-relative names land below the target too, with their leading backslashes
    // stripped; a name that is unsafe even then is left for the engine to refuse.
    c.OnCheckFile = [&c](std::string& path, TCProcessMode) {
        if (path.empty() || path[0] != '\\') return;
        const size_t first = path.find_first_not_of('\\');
        const std::string stripped = first == std::string::npos ? std::string() : path.substr(first);
        if (!IsUnsafeEntryName(stripped)) path = c.TargetPath() + stripped;
    };
    TerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    TStringList selection(p.operands.begin() + 1, p.operands.end());
    for (std::string& name : selection) name = EntryName(name);
    c.ExpandArchive(HostToDos(p.operands[0]), selection.empty() ? nullptr : &selection);
    return 0;
}

int CmdTest(const Args& args) {
    const Parsed p = ParseOptions(args, {"-k"}, {});
    if (p.operands.size() != 1) throw UsageError("test needs exactly one archive");
    TArkive c;
    ApplyKey(c, p);
    TerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    TFileStream archive(HostToDos(p.operands[0]), fmOpenRead | fmShareDenyWrite);
    int count = 0;
    ForEachEntry(c, archive, [&](const TEntryHeader& e, const std::string& name, const std::string& id) {
        progress.SetLabel(DosNameToUtf8(name));
        TNullStream sink;
        const int64_t dataAt = archive.Position();
        try {
            c.ExpandEntry(sink, archive, e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, id, e.Lock);
        } catch (const Exception& ex) {
            throw Exception(DosNameToUtf8(name) + ": " + ex.what());
        }
        archive.Seek(dataAt + std::max(e.CompressedSize, 0), SeekOrigin::soBeginning);
        ++count;
    });
    std::printf("%d entries OK\n", count);
    return 0;
}

} // namespace presetup::cli
