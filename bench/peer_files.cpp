// Files for bench/compare-peers:
//   peer-files corpus DIR SIZE            writes DIR/text, DIR/source, DIR/binary, DIR/random
//   peer-files wrap-lh1 RAW ORIGINAL OUT  wraps the raw -lh1- stream RAW (whose expansion is
//                                         ORIGINAL) in a one-member LHA archive OUT
//   peer-files wrap-lh5 RAW ORIGINAL OUT  the same for a raw -lh5- stream
//   peer-files sfx STUB ARCHIVE OUT       a bootstrapper of STUB with ARCHIVE and plain texts
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/shared/corpus.h"
#include "tools/sfx.h"
#include "tests/support/lha_archive.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "corpus") {
            const size_t size = std::stoul(args[2]);
            for (presetup::corpus::Kind kind : presetup::corpus::AllKinds)
                WriteAll(args[1] + "/" + presetup::corpus::Name(kind), presetup::corpus::Make(kind, size));
            return 0;
        }
        if (args.size() == 4 && (args[0] == "wrap-lh1" || args[0] == "wrap-lh5")) {
            const std::string method = args[0] == "wrap-lh1" ? "-lh1-" : "-lh5-";
            WriteAll(args[3], presetup::test::MakeLhaArchive(method, "member", ReadAll(args[1]), ReadAll(args[2])));
            return 0;
        }
        if (args.size() == 4 && args[0] == "sfx") {
            const std::array<std::string, 8> texts = {"Cancel", "Ready to expand.", "Needs 32 bits.", "Starting.",
                                                      "Expansion failed.", "One moment...", "Launch failed: ",
                                                      "PreSetup bench"};
            WriteAll(args[3], presetup::cli::BuildSelfExtractor(ReadAll(args[1]), texts, ReadAll(args[2])));
            return 0;
        }
        std::fprintf(stderr, "usage: peer-files corpus DIR SIZE | wrap-lh1|wrap-lh5 RAW ORIGINAL OUT | sfx STUB ARCHIVE OUT\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer-files: %s\n", e.what());
        return 1;
    }
}
