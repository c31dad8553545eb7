// arkive: make, list, extract and test archives, and run raw codec streams.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/host_file.h"
#include "platform/host_system.h"
#include "tools/commands.h"
#include "tools/display.h"
#include "tools/options.h"
#include "tools/pack_options.h"
#include "tools/stubs.h"

namespace {

using presetup::cli::TArgs;

// Synopsis and Help name the methods by placeholders, filled from the codec table: {ENTRY} the
// methods an entry can have ("NON|RLE|LZH|LH5"), {STREAM} those of a raw stream, {BEST} those
// with an encoder that chooses by cost, {ENTRY_LIST} the entry methods as words with pack's
// default marked.
struct TCommand {
    const char* Name;
    int (*Run)(const TArgs&);
    const char* Synopsis;  // the lines after "usage:", each "arkive NAME ..."
    const char* Help;      // what arkive NAME --help adds
};

const TCommand kCommands[] = {
    {"pack", presetup::cli::CmdPack, "arkive pack [-m {ENTRY} [--best]] [-k KEY] [-l LOCK] [-j N] ARCHIVE FILE...\n",
     "Packs each FILE (a folder: every file below it, in name order) into ARCHIVE under its path as\n"
     "given, / turned into \\ and a leading / dropped. An entry its method cannot make smaller is\n"
     "stored. Every FILE is checked before ARCHIVE is written, and ARCHIVE is replaced only once\n"
     "the new one is complete.\n"
     "  -m METHOD  {ENTRY_LIST}\n"
     "  --best     with -m {BEST}: smaller entries that every -lh5- reader reads, packed several\n"
     "             times slower (matches and block ends chosen by their cost in bits)\n"
     "  -k KEY     the key of locked entries (a 32-bit number)\n"
     "  -l LOCK    0 none (default), 1 the key is demanded, 2 the data is also scrambled\n"
     "  -j N       compress N entries at a time (default: one per processor)\n"},
    {"list", presetup::cli::CmdList, "arkive list ARCHIVE\n",
     "One line per entry: method, size, packed size, date, attributes, checksum, lock, name\n"
     "(control characters as \\ooo escapes). ARCHIVE may be - for standard input. Exits 1 when\n"
     "the archive ends before its header's total.\n"},
    {"extract", presetup::cli::CmdExtract, "arkive extract [-d DIR] [-k KEY] ARCHIVE [NAME...]\n",
     "Expands the entries (only the NAMEs given) below DIR (default: the current folder). An entry\n"
     "that could reach outside DIR, whose path would pass 255 characters or that leads through a\n"
     "symbolic link is skipped with a warning; the run then exits 1, as for a NAME that matches\n"
     "nothing. Each file replaces an existing one only once its checksum and key passed; links\n"
     "are replaced, never written through; free space is checked first. ARCHIVE may be -.\n"},
    {"test", presetup::cli::CmdTest, "arkive test [-k KEY] ARCHIVE\n",
     "Expands every entry into nothing and checks its checksum (stored entries: their size and\n"
     "sum), reports each problem and an archive that ends early, and exits 1 if there was one.\n"
     "ARCHIVE may be - for standard input.\n"},
    {"encode", presetup::cli::CmdEncode, "arkive encode -m {STREAM} [--best] [-k KEY] IN OUT\n",
     "Compresses IN into one raw codec stream. IN and OUT may be - for standard input and output;\n"
     "the checksum goes to standard output, or to standard error when OUT is -. --best ({BEST}\n"
     "only): a smaller stream in the same format, made several times slower.\n"},
    {"decode", presetup::cli::CmdDecode, "arkive decode -m {STREAM} -n SIZE [-k KEY] [--unscramble] IN OUT\n",
     "Expands one raw codec stream into exactly SIZE bytes; exits 1 when the input ends early.\n"
     "IN and OUT may be - for standard input and output.\n"},
    {"sfx", presetup::cli::CmdSfx,
     "arkive sfx [-o OUT] [--target T | --stub FILE] [--texts FILE] [--run FILE]\n"
     "             [-m METHOD [--best]] [-k KEY -l LOCK] [-j N] SOURCE...\n"
     "  arkive sfx STUB TEXTS ARCHIVE OUT\n",
     "Packs SOURCE (a folder: the files in it, named relative to it; or files, under their own\n"
     "names) and writes the bootstrapper OUT in one step. The bootstrapper expands its files into\n"
     "one folder and starts qov_s32.exe (qov_s16.exe on a 16-bit platform) from there.\n"
     "  -o OUT           default: setup for Linux, setup.exe for Windows\n"
     "  --target T       the installed stub for T: linux (x86-64), linux-arm64, windows (x86, which\n"
     "                   runs on every Windows) or windows-x64 (default: this host's system)\n"
     "  --stub FILE      a stub of one's own (the presetup or presetup.exe of a PreSetup build)\n"
     "  --texts FILE     the eight dialog texts, one per line, UTF-8 (default: English ones)\n"
     "  --run FILE       store FILE (a file of the payload or any other) as qov_s32.exe\n"
     "  -m, -k, -l, -j   as for pack, but the method defaults to {SFX_METHOD}\n"
     "The second form puts the parts together: the program STUB, the eight texts of the UTF-8 file\n"
     "TEXTS and an archive made by arkive pack. Four operands without an option are taken for it\n"
     "when OUT does not exist yet or STUB is a PreSetup stub; any option, or --, selects the first.\n"},
};

// text with its placeholders filled.
std::string WithMethods(std::string text) {
    using presetup::cli::MethodChoices;
    using presetup::cli::TMethodUse;
    std::string entryList = MethodChoices(TMethodUse::Entry, ", ");
    const std::string byDefault = presetup::CodecFor(presetup::cli::TPackSettings{}.Method).Id;  // pack's
    if (const size_t at = entryList.find(byDefault); at != std::string::npos)
        entryList.insert(at + byDefault.size(), " (default)");
    if (const size_t last = entryList.rfind(", "); last != std::string::npos) entryList.replace(last, 2, " or ");
    const std::pair<const char*, std::string> fills[] = {
        {"{ENTRY}", MethodChoices(TMethodUse::Entry)},
        {"{STREAM}", MethodChoices(TMethodUse::Stream)},
        {"{BEST}", presetup::cli::BestChoices()},
        {"{ENTRY_LIST}", entryList},
        {"{SFX_METHOD}", presetup::CodecFor(presetup::cli::kSfxMethod).Id},
    };
    for (const auto& [mark, fill] : fills) {
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, std::strlen(mark), fill);
    }
    return text;
}

void PrintUsage(std::FILE* to) {
    std::fputs("usage:\n", to);
    for (const TCommand& c : kCommands) std::fprintf(to, "  %s", WithMethods(c.Synopsis).c_str());
    std::fputs(
        "  arkive --help | --version\n"
        "  arkive COMMAND --help\n",
        to);
}

// --help anywhere among a command's options asks for its help.
bool AsksForHelp(const TArgs& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Names arrive as UTF-8 on every host.
    std::vector<std::string> utf8 = presetup::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : utf8) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(utf8.size());
    argv = pointers.data();
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string verb = argv[1];
    if (verb == "--help" || verb == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (verb == "--version") {
        std::puts("arkive " PRESETUP_VERSION);
        for (const presetup::cli::TStubTarget& t : presetup::cli::StubTargets()) {
            const auto stub = presetup::cli::FindStub(t);
            std::printf("%s stub: %s\n", t.Name, stub ? presetup::Utf8Of(*stub).c_str() : "not found");
        }
        return 0;
    }
    const TArgs args(argv + 2, argv + argc);
    for (const TCommand& c : kCommands) {
        if (verb != c.Name) continue;
        if (AsksForHelp(args)) {
            std::printf("usage: %s%s", WithMethods(c.Synopsis).c_str(), WithMethods(c.Help).c_str());
            return 0;
        }
        try {
            return c.Run(args);
        } catch (const presetup::cli::EUsageError& e) {
            std::fprintf(stderr, "arkive %s: %s (see arkive %s --help)\n", c.Name,
                         presetup::cli::ShownMessage(e.what()).c_str(), c.Name);
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "arkive %s: %s\n", c.Name, presetup::cli::ShownMessage(e.what()).c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "arkive: unknown command \"%s\" (see arkive --help)\n", verb.c_str());
    return 2;
}
