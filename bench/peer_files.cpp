// Files for bench/compare-peers:
//   peer-files corpus DIR SIZE            writes DIR/text, DIR/source, DIR/binary, DIR/random
//   peer-files wrap-lh1 RAW ORIGINAL OUT  wraps the raw -lh1- stream RAW (whose expansion is
//                                         ORIGINAL) in a one-member LHA archive OUT
//   peer-files wrap-lh5 RAW ORIGINAL OUT  the same for a raw -lh5- stream
//   peer-files sfx STUB ARCHIVE OUT       a bootstrapper of STUB with ARCHIVE and plain texts
//   peer-files tree DIR COUNT SIZE        COUNT files of about SIZE bytes in all below DIR, in
//                                         folders of 20: text, source and binary of many sizes,
//                                         every tenth file random
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/shared/corpus.h"
#include "tools/sfx.h"
#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace {

using presetup::test::ReadFileBytes;
using presetup::test::WriteFileBytes;

// Sizes from a few hundred bytes to a few megabytes, as in a program's folder.
void WriteTree(const std::string& dir, size_t count, size_t total) {
    std::vector<size_t> weights(count);
    size_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += weights[i] = 1 + (i * 37 % 50) * (i * 37 % 50);
    const presetup::corpus::Kind kinds[] = {presetup::corpus::Kind::Text, presetup::corpus::Kind::Source,
                                            presetup::corpus::Kind::Binary};
    for (size_t i = 0; i < count; ++i) {
        const presetup::corpus::Kind kind = i % 10 == 9 ? presetup::corpus::Kind::Random : kinds[i % 3];
        const std::string folder = dir + "/d" + std::to_string(i / 20);
        std::filesystem::create_directories(folder);
        WriteFileBytes(folder + "/f" + std::to_string(i) + "." + presetup::corpus::Name(kind),
                       presetup::corpus::Make(kind, total / sum * weights[i], static_cast<uint32_t>(i + 1)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "corpus") {
            const size_t size = std::stoul(args[2]);
            for (presetup::corpus::Kind kind : presetup::corpus::AllKinds)
                WriteFileBytes(args[1] + "/" + presetup::corpus::Name(kind), presetup::corpus::Make(kind, size));
            return 0;
        }
        if (args.size() == 4 && (args[0] == "wrap-lh1" || args[0] == "wrap-lh5")) {
            const std::string method = args[0] == "wrap-lh1" ? "-lh1-" : "-lh5-";
            WriteFileBytes(args[3], presetup::test::MakeLhaArchive(method, "member", ReadFileBytes(args[1]),
                                                                   ReadFileBytes(args[2])));
            return 0;
        }
        if (args.size() == 4 && args[0] == "sfx") {
            const presetup::TPayloadTexts texts = {"Cancel",          "Ready to expand.",  "Needs 32 bits.",
                                                   "Starting.",       "Expansion failed.", "One moment...",
                                                   "Launch failed: ", "PreSetup bench"};
            WriteFileBytes(args[3],
                           presetup::cli::BuildSelfExtractor(ReadFileBytes(args[1]), texts, ReadFileBytes(args[2])));
            return 0;
        }
        if (args.size() == 4 && args[0] == "tree") {
            WriteTree(args[1], std::stoul(args[2]), std::stoul(args[3]));
            return 0;
        }
        std::fprintf(stderr,
                     "usage: peer-files corpus DIR SIZE | wrap-lh1|wrap-lh5 RAW ORIGINAL OUT | sfx STUB ARCHIVE OUT"
                     " | tree DIR COUNT SIZE\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer-files: %s\n", e.what());
        return 1;
    }
}
