// The streams of the LH5 encoder that chooses by cost, in LHA archives: every public -lh5-
// reader (lhasa, 7z, bsdtar, jLHA) extracts exactly the source, on corpus files and on the
// edge shapes of the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shared/corpus.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lha_archive.h"
#include "tests/support/test_files.h"

namespace presetup::test {
namespace {

std::vector<uint8_t> Periodic(size_t period, size_t n) {
    const std::vector<uint8_t> piece = corpus::Make(corpus::Kind::Random, period, 5);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = piece[i % period];
    return v;
}

NamedBytes Inputs() {
    using corpus::Kind;
    return {
        {"text.txt", corpus::Make(Kind::Text, 300000)},  // two segments
        {"source.c", corpus::Make(Kind::Source, 200000)},  {"binary.exe", corpus::Make(Kind::Binary, 400000)},
        {"random.bin", corpus::Make(Kind::Random, 40000)}, {"one.txt", {'Q'}},
        {"equal.bin", std::vector<uint8_t>(70000, 0x61)},  {"period8k.bin", Periodic(8192, 40000)},
        {"period16k.bin", Periodic(16384, 40000)},         {"period8191.bin", Periodic(8191, 40000)},
    };
}

// One archive with a member per input.
std::vector<uint8_t> Archive(const NamedBytes& inputs) {
    std::vector<uint8_t> archive;
    for (const auto& [name, bytes] : inputs) {
        std::vector<uint8_t> one = MakeLhaArchive("-lh5-", name, CompressWith(kMethodLH5, bytes, true).bytes, bytes);
        archive.insert(archive.end(), one.begin(), one.end() - 1);  // without the end byte
    }
    archive.push_back(0);
    return archive;
}

TEST(Lh5BestPeer, EveryReaderExtractsExactly) {
    const NamedBytes inputs = Inputs();
    TempDir dir;
    const std::string archive = dir.File("best.lzh");
    WriteFileBytes(archive, Archive(inputs));
    // Two peers fail on a stream that is the defined encoder's to the byte (checked here):
    // bsdtar refuses a block whose symbol code is in single-code form, and jLHA leaves out the
    // last match of the 70,000 equal bytes.
    const auto quirk = [&inputs](const std::string& program, const std::string& name) {
        if (!(program == "bsdtar" && name == "one.txt") && !(program == "jlha" && name == "equal.bin")) return false;
        for (const auto& [n, bytes] : inputs) {
            if (n != name) continue;
            EXPECT_EQ(CompressWith(kMethodLH5, bytes, true).bytes, CompressWith(kMethodLH5, bytes).bytes) << name;
        }
        return true;
    };
    int ran = 0;
    for (const char* program : kMemberPrinters) {
        if (!PeerAvailable(program)) continue;
        ++ran;
        for (const auto& [name, bytes] : inputs) {
            if (quirk(program, name)) continue;
            SCOPED_TRACE(std::string(program) + " " + name);
            const PeerResult r = RunPeer(PrintMemberCommand(program, archive, name), dir.path());
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.output == bytes) << r.output.size() << " bytes";
        }
    }
    if (PeerAvailable("jlha")) {
        ++ran;
        TempDir out;
        const PeerResult r = RunPeer({"jlha", "xqf", archive}, out.path());
        EXPECT_EQ(r.exitCode, 0);
        for (const auto& [name, bytes] : inputs) {
            if (quirk("jlha", name)) continue;
            SCOPED_TRACE("jlha " + name);
            EXPECT_TRUE(ReadFileBytes(out.File(name)) == bytes);
        }
    }
    if (ran == 0) GTEST_SKIP() << "none of lhasa, 7z, bsdtar, jlha is installed";
}

}  // namespace
}  // namespace presetup::test
