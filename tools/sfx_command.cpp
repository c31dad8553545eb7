// arkive sfx: writes a self-extracting bootstrapper, in one of two forms.
//   arkive sfx [-o OUT] [--target T | --stub FILE] [--texts FILE] [--run FILE] [-m M] [-k K -l L] [-j N] SOURCE...
//       packs SOURCE and writes the bootstrapper in one step, with an installed stub;
//   arkive sfx STUB TEXTS ARCHIVE OUT
//       puts the parts together (an archive made by arkive pack).
// Four operands and no option are the second form when OUT does not exist yet or STUB is a
// stub of ours: a script that rebuilds its setup keeps working. Any option, or "--", makes the first.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "archive/arkive.h"
#include "archive/entry_walk.h"
#include "archive/errors.h"
#include "payload/payload_format.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/host_file.h"
#include "platform/stream.h"
#include "tools/commands.h"
#include "tools/display.h"
#include "tools/options.h"
#include "tools/pack_job.h"
#include "tools/sfx.h"
#include "tools/sfx_texts.h"
#include "tools/stubs.h"
#include "tools/temp_files.h"

namespace presetup::cli {

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadWhole(const std::string& path, const char* what) {
    // A device or a pipe could deliver without end.
    const fs::path host = HostPath(path);
    std::error_code ec;
    if (fs::exists(host, ec) && !fs::is_regular_file(host, ec))
        throw Exception(std::string("cannot read the ") + what + " " + path + ": not a regular file");
    std::ifstream in(host, std::ios::binary);
    if (!in) throw Exception(std::string("cannot read the ") + what + " " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception(std::string("cannot read the ") + what + " " + path);
    return bytes;
}

bool CarriesStubMark(const std::vector<uint8_t>& bytes) {
    const std::string_view mark(kStubMark);
    return std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()) != bytes.end();
}

// A stub named on the command line: a file that carries the mark of our stubs, else refused
// naming it (a text file, an empty file, another program would make a setup that never runs).
std::vector<uint8_t> ReadStub(const std::string& path) {
    std::vector<uint8_t> stub = ReadWhole(path, "stub");
    if (!CarriesStubMark(stub))
        throw Exception(path +
                        " is no PreSetup stub (it carries no stub mark): give the presetup or presetup.exe "
                        "of a PreSetup build");
    return stub;
}

// The first bytes of a file, at most count; whole when they are all the file holds and were
// read without a fault.
struct TFileStart {
    std::vector<uint8_t> Bytes;
    bool Whole = false;
};

TFileStart ReadStart(const std::string& path, size_t count) {
    std::ifstream in(HostPath(path), std::ios::binary);
    TFileStart start;
    start.Bytes.resize(count);
    in.read(reinterpret_cast<char*>(start.Bytes.data()), static_cast<std::streamsize>(count));
    start.Bytes.resize(in ? count : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    start.Whole = !in && in.eof() && !in.bad();
    return start;
}

void Warn(const std::string& text) { std::fprintf(stderr, "arkive sfx: warning: %s\n", text.c_str()); }

void WarnAboutTexts(const TSfxTexts& texts) {
    for (const std::string& warning : SfxTextWarnings(texts)) Warn(warning);
}

// Four operands and no option: the parts when OUT does not exist yet or the first operand is
// a stub of ours (it carries the stub mark, which stands in its program image). The archive's
// bytes take no part, so a damaged one is refused as an archive instead of being packed as a
// file. A stub read whole to tell is kept in stub, so that it is read once.
bool IsPartsForm(const TArgs& args, std::optional<std::vector<uint8_t>>& stub) {
    if (args.size() != 4) return false;
    for (const std::string& a : args) {
        if (!a.empty() && a[0] == '-') return false;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(HostPath(args[3]), ec))) return true;
    if (!fs::is_regular_file(HostPath(args[0]), ec)) return false;
    TFileStart start = ReadStart(args[0], kMaxProgramImage + 1);
    if (!CarriesStubMark(start.Bytes)) return false;
    // A stub too large for the payload is read again whole, for its refusal to give its size.
    if (start.Whole) stub = std::move(start.Bytes);
    return true;
}

// An entry name compared as the bootstrapper's file system compares it.
std::string Comparable(const std::string& name) {
    std::string s = dos::UpperCaseAZ(name);
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

// True when the run would write an entry to expanded (its ExpandedPath) at the copy of the
// archive it expands from, or below it (a root-relative name lands on the current drive, C:
// when started from there).
bool ExpandsOverArchive(const std::string& expanded) {
    const std::string path =
        Comparable(expanded.compare(0, 1, "\\") == 0 ? std::string("C:").append(expanded) : expanded);
    const std::string archive = Comparable(kTempArchive);
    return path.compare(0, archive.size(), archive) == 0 &&
           (path.size() == archive.size() || path[archive.size()] == '/');
}

// Why the bootstrapper could not write an entry, empty when it can: the run would find its
// path too long, or taken by the copy of the archive it expands from.
std::string RunPathProblem(const std::string& name) {
    const std::string expanded = ExpandedPath(name);
    if (ExpandsOverArchive(expanded))
        return std::string("the bootstrapper expands its archive from ") + kTempArchive +
               ", which no entry can replace or hold";
    const size_t length = expanded.size();
    if (length <= kMaxRunPath) return {};
    return "the bootstrapper would write it to a path of " + std::to_string(length) +
           " characters in its temporary folder; at most " + std::to_string(kMaxRunPath) + " fit";
}

// The archive of the four-operand form, read through before it goes into a setup: a damaged
// header, an entry that does not expand to its checksum (locked ones aside: the key is not
// here) or an archive that ends before its header's total is refused naming ARCHIVE, as is an
// entry the bootstrapper could not write.
// Returns the number of entries.
size_t CheckPartsArchive(const std::vector<uint8_t>& archive, const std::string& archivePath) {
    TMemoryStream stream(archive);
    TArkive engine;
    engine.VerifyStored = true;
    std::string entry;
    size_t entries = 0;
    try {
        TEntryWalk walk(engine, stream);
        while (walk.Next()) {
            ++entries;
            const TEntryHeader& e = walk.Entry();
            entry = walk.Name();
            // Raised bare: the handler below names the archive and the entry.
            if (const std::string problem = RunPathProblem(entry); !problem.empty()) throw Exception(problem);
            if (e.Lock <= 0) {
                TNullStream sink;
                engine.ExpandEntry(sink, walk.Data(), e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, walk.Id(),
                                   e.Lock);
            }
            walk.Count();
            entry.clear();
        }
        if (walk.End() != TEntryWalk::TEnd::TotalMet) throw walk.EndsEarly();
        return entries;
    } catch (const EArchiveEndsEarly& e) {
        throw Exception(archivePath + ": " + e.what());
    } catch (const Exception& e) {
        if (!entry.empty()) throw Exception(archivePath + ": entry " + ShownName(entry) + ": " + e.what());
        throw Exception(archivePath + ": " + e.what());
    }
}

// One line to say what was made, on stdout; on stderr when the program itself went there.
void SayWhatWasMade(const TReplacingOutput& out, const std::string& output, size_t entries, int64_t bytesIn,
                    int64_t bytesOut, const std::string& method, const std::string& target) {
    std::fprintf(out.Replaces() ? stdout : stderr, "%s: %zu entries, %lld bytes in, %lld bytes out, %s, %s\n",
                 output.c_str(), entries, static_cast<long long>(bytesIn), static_cast<long long>(bytesOut),
                 method.c_str(), target.c_str());
}

// read: the stub's bytes when IsPartsForm has read them.
int BuildFromParts(const TArgs& args, std::optional<std::vector<uint8_t>> read) {
    const std::vector<uint8_t> stub = read ? std::move(*read) : ReadStub(args[0]);
    const auto textBytes = ReadWhole(args[1], "texts file");
    const auto archive = ReadWhole(args[2], "archive");
    const size_t entries = CheckPartsArchive(archive, args[2]);
    const auto texts = ParseSfxTexts(std::string(textBytes.begin(), textBytes.end()));
    WarnAboutTexts(texts);
    const auto program = BuildSelfExtractor(stub, texts, archive);
    // OUT is replaced only by a complete program.
    TReplacingOutput out(args[3]);
    out.Stream().WriteBuffer(program.data(), static_cast<int32_t>(program.size()));
    out.Commit();
    // A program like its stub.
    if (out.Replaces()) CopyHostMode(HostPath(args[0]), HostPath(args[3]));
    // The archive header's total and id: what was packed, and by which method.
    const TArchiveHeader header = TArchiveHeader::Decode(archive.data());
    SayWhatWasMade(out, args[3], entries, header.TotalSize, static_cast<int64_t>(program.size()),
                   std::string(header.Id, sizeof header.Id), "stub " + args[0]);
    return 0;
}

// Whether the entry name entryName is name, as the bootstrapper's file system compares names.
bool IsNamed(const std::string& entryName, const std::string& name) {
    return Comparable(entryName) == Comparable(name);
}

// Stores --run's file as the setup program: the source it names (by entry name or by path),
// else the file itself as one more entry.
void NameSetupProgram(std::vector<TPackSource>& sources, const std::string& run) {
    TPackSource* chosen = nullptr;
    for (TPackSource& s : sources) {
        if (IsNamed(s.Name, run)) chosen = &s;
    }
    std::error_code ec;
    for (TPackSource& s : sources) {
        if (!chosen && fs::equivalent(HostPath(s.HostPath), HostPath(run), ec)) chosen = &s;
    }
    for (const TPackSource& s : sources) {
        if (&s != chosen && IsNamed(s.Name, kSetupProgramName32))
            throw EUsageError("--run " + run + ": the payload holds " + kSetupProgramName32 + " already (" +
                              s.HostPath + ")");
    }
    if (chosen) {
        chosen->Name = kSetupProgramName32;
    } else if (fs::is_regular_file(HostPath(run), ec)) {
        sources.push_back({run, kSetupProgramName32});
    } else {
        throw EUsageError("--run " + run + ": no such file in the payload or on disk");
    }
}

// OUT is written over: it must be none of the files named as the setup's parts, which would be
// lost. (A file below a SOURCE folder that is OUT, an earlier setup, is left out with a warning.)
void RefuseOutputAmongInputs(const std::string& output, const TParsed& p) {
    std::vector<std::pair<std::string, std::string>> inputs;  // what, host path
    for (const char* option : {"--stub", "--texts", "--run"}) {
        if (auto file = p.Value(option)) inputs.emplace_back(option, *file);
    }
    for (const std::string& operand : p.Operands) inputs.emplace_back("the source", operand);
    std::error_code ec;
    for (const auto& [what, path] : inputs) {
        if (fs::equivalent(HostPath(output), HostPath(path), ec))
            throw EUsageError("-o " + output + " is " + what + " " + path + ": the setup would be written over it");
    }
}

const TStubTarget& ChosenTarget(const TParsed& p) {
    const auto name = p.Value("--target");
    if (!name) return HostTarget();
    const TStubTarget* target = FindTarget(*name);
    if (!target) throw EUsageError("--target must be " + TargetNames() + ", not \"" + *name + "\"");
    return *target;
}

std::string InstalledStub(const TStubTarget& target) {
    if (const auto stub = FindStub(target)) return Utf8Of(*stub);
    std::string folders;
    for (const fs::path& f : StubFolders()) folders += (folders.empty() ? "" : ", ") + Utf8Of(f);
    throw Exception("no " + std::string(target.Name) + " stub (" + target.StubFile + ") in " +
                    (folders.empty() ? std::string("arkive's folder") : folders) + "; give one with --stub FILE");
}

int BuildFromSources(const TArgs& args) {
    const TParsed p = ParsePackCommandLine(args, {"-o", "--target", "--stub", "--texts", "--run"});
    if (p.Operands.empty()) throw EUsageError("sfx needs a folder or files to pack");
    if (p.Value("--target") && p.Value("--stub")) throw EUsageError("give --target or --stub, not both");

    TPackSettings defaults;
    defaults.Command = "sfx";
    defaults.Method = kSfxMethod;
    const TPackSettings settings = ParsePackOptions(p, std::move(defaults));

    const TStubTarget& target = ChosenTarget(p);
    const std::string stubPath = p.Value("--stub").value_or(std::string());
    const auto stub = stubPath.empty() ? ReadWhole(InstalledStub(target), "stub") : ReadStub(stubPath);
    // A stub of one's own names its target by its first bytes: a Windows program begins with "MZ".
    const bool windows = stubPath.empty() ? target.Windows : stub.size() >= 2 && stub[0] == 'M' && stub[1] == 'Z';
    const std::string output = p.Value("-o").value_or(windows ? "setup.exe" : "setup");
    TSfxTexts texts = EnglishSfxTexts(windows ? TSfxTextsFor::Windows : TSfxTextsFor::Linux);
    if (auto file = p.Value("--texts")) {
        const auto bytes = ReadWhole(*file, "texts file");
        texts = ParseSfxTexts(std::string(bytes.begin(), bytes.end()));
        WarnAboutTexts(texts);
    }
    const std::vector<uint8_t> head = SelfExtractorHead(stub, texts);

    std::vector<TPackSource> sources = CollectSources(p.Operands, TFolderNames::RelativeToFolder, "sfx");
    if (auto run = p.Value("--run")) NameSetupProgram(sources, *run);
    RefuseOutputAmongInputs(output, p);
    const TPackPlan plan = PlanPack(sources, settings, output);
    bool startsSomething = false;
    for (const TPackEntry& entry : plan.Entries) {
        if (const std::string problem = RunPathProblem(entry.Name); !problem.empty())
            throw Exception(entry.HostPath + ": entry " + ShownName(entry.Name) + ": " + problem);
        startsSomething |= IsNamed(entry.Name, kSetupProgramName32) || IsNamed(entry.Name, kSetupProgramName16);
    }
    if (!startsSomething)
        Warn(std::string("the payload holds neither ") + kSetupProgramName32 + " nor " + kSetupProgramName16 +
             ": the bootstrapper will start nothing (name the setup program with --run FILE)");
    if (settings.Lock > 0) Warn("the bootstrapper has no key: it cannot expand locked entries (-l)");

    TReplacingOutput out(output);
    TProgramOutput program(out.Stream(), stub);
    program.WriteBuffer(head.data(), static_cast<int32_t>(head.size()));
    WritePackedArchive(plan, settings, program);
    const TTrailer trailer = EncodeTrailer(static_cast<int32_t>(stub.size()));  // a size the head allowed
    program.WriteBuffer(trailer.data(), static_cast<int32_t>(trailer.size()));
    if (out.Replaces()) program.Finish();  // a pipe cannot go back to the header
    out.Commit();
    // A program, executable by whom the umask allows.
    if (out.Replaces()) MakeHostProgram(HostPath(output));
    SayWhatWasMade(out, output, plan.Entries.size(), plan.Total, program.Written(), CodecFor(settings.Method).Id,
                   stubPath.empty() ? std::string(target.Name) : "stub " + stubPath);
    return 0;
}

}  // namespace

int CmdSfx(const TArgs& args) {
    std::optional<std::vector<uint8_t>> stub;
    return IsPartsForm(args, stub) ? BuildFromParts(args, std::move(stub)) : BuildFromSources(args);
}

}  // namespace presetup::cli
