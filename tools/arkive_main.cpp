// arkive: make, list, extract and test archives, and run raw codec streams.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tools/commands.h"
#ifdef _WIN32
#include "platform/win32/wide.h"
#endif

namespace {

using presetup::cli::Args;

constexpr const char* kUsage =
    "usage:\n"
    "  arkive pack [-m NON|RLE|LZH|LH5] [-k KEY] [-l LOCK] ARCHIVE FILE...\n"
    "  arkive list ARCHIVE\n"
    "  arkive extract [-d DIR] [-k KEY] ARCHIVE [NAME...]\n"
    "  arkive test [-k KEY] ARCHIVE\n"
    "  arkive encode -m RLE|LZH|LH5 [-k KEY] IN OUT\n"
    "  arkive decode -m RLE|LZH|LH5 -n SIZE [-k KEY] [--unscramble] IN OUT\n"
    "  arkive sfx STUB TEXTS ARCHIVE OUT\n"
    "  arkive --help | --version\n"
    "IN and OUT may be - for standard input and output.\n";

struct Command {
    const char* name;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"pack", presetup::cli::CmdPack},     {"list", presetup::cli::CmdList},
    {"extract", presetup::cli::CmdExtract}, {"test", presetup::cli::CmdTest},
    {"encode", presetup::cli::CmdEncode}, {"decode", presetup::cli::CmdDecode},
    {"sfx", presetup::cli::CmdSfx},
};

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Names arrive as UTF-8, as on the other hosts.
    std::vector<std::string> utf8 = presetup::win32::Utf8Arguments();
    std::vector<char*> pointers;
    for (std::string& a : utf8) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(utf8.size());
    argv = pointers.data();
#endif
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string verb = argv[1];
    if (verb == "--help" || verb == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (verb == "--version") {
        std::puts("arkive " PRESETUP_VERSION);
        return 0;
    }
    const Args args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (verb != c.name) continue;
        try {
            return c.run(args);
        } catch (const presetup::cli::UsageError& e) {
            std::fprintf(stderr, "arkive %s: %s (see arkive --help)\n", c.name, e.what());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "arkive %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "arkive: unknown command \"%s\" (see arkive --help)\n", verb.c_str());
    return 2;
}
