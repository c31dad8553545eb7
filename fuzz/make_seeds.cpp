// Writes the seed corpora of the fuzz targets, made by the project's own encoders: for each
// target a handful of small valid inputs in its framing, from which the fuzzer mutates.
//   presetup_fuzz_seeds <folder>   writes <folder>/<target>/<seed name>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/arkive_types.h"
#include "codecs/codec_table.h"
#include "tests/shared/corpus.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lh5_stream.h"
#include "tests/support/test_files.h"
#include "tests/support/text_bytes.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace presetup;
using test::Cat;

namespace {

void Put32(Bytes& out, int32_t v) { test::Put32(out, static_cast<uint32_t>(v)); }

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    test::WriteFileBytes((dir / name).string(), bytes);
}

// The samples every codec seed is made from: small, and each with something for a codec to do.
std::vector<std::pair<std::string, Bytes>> Samples() {
    std::vector<std::pair<std::string, Bytes>> s;
    s.push_back({"empty", {}});
    s.push_back({"one", {0x41}});
    s.push_back({"runs", Cat(Bytes(300, 0x41), Cat(Bytes{0x94, 0x94, 0x00, 0x00, 0x00}, Bytes(3, 0x42)))});
    for (corpus::Kind kind : corpus::AllKinds) s.push_back({corpus::Name(kind), corpus::Make(kind, 3000)});
    return s;
}

// Expanding target framing: expected size, flags, [key], stream.
Bytes ExpandFrame(int32_t expected, const Bytes& stream, bool locked = false, int32_t key = 0) {
    Bytes out;
    Put32(out, expected);
    out.push_back(locked ? 1 : 0);
    if (locked) Put32(out, key);
    return Cat(out, stream);
}

void CodecSeeds(const fs::path& root, const std::string& name, int method) {
    const bool canCompress = CodecFor(method).Compress != nullptr;
    constexpr int32_t kKey = 0x5A3C9617;
    for (const auto& [label, data] : Samples()) {
        // Round trips: plain and with a key.
        Write(root / ("roundtrip_" + name), label, Cat(Bytes{0}, data));
        Bytes keyed{1};
        Put32(keyed, kKey);
        Write(root / ("roundtrip_" + name), label + "-key", Cat(keyed, data));
        if (!canCompress) continue;
        const Bytes stream = test::CompressWith(method, data).bytes;
        const auto n = static_cast<int32_t>(data.size());
        Write(root / ("expand_" + name), label, ExpandFrame(n, stream));
        Write(root / ("expand_" + name), label + "-key", ExpandFrame(n, test::Scrambled(stream, kKey), true, kKey));
        Bytes cancelled;  // flags: cancel at the first progress event
        Put32(cancelled, n);
        cancelled.insert(cancelled.end(), {2, 0});
        Write(root / ("expand_" + name), label + "-cancel", Cat(cancelled, stream));
    }
}

// The encoder's differential target takes the data alone: the samples, and sources that start
// with the spaces the ring starts with or end inside the first look-ahead.
void CompressSeeds(const fs::path& dir) {
    for (const auto& [label, data] : Samples()) Write(dir, label, data);
    Write(dir, "spaces-then-text", Cat(Bytes(100, ' '), corpus::Make(corpus::Kind::Text, 500)));
    Write(dir, "short", Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'});
}

// LH5 streams written block by block, for builds whose table has no LH5 compressor yet: a
// literal block and one with matches through the flat codes.
void Lh5HandMadeSeeds(const fs::path& dir) {
    using namespace presetup::test;
    const Lh5Block block(FlatPreLengths(), FlatSymbolLengths(), FlatDistanceLengths());
    BitWriter lit;
    block.PutHead(lit, 5);
    for (uint8_t b : std::string("hello")) block.PutLiteral(lit, b);
    Write(dir, "flat-literals", ExpandFrame(5, lit.Finish()));
    BitWriter match;
    block.PutHead(match, 4);
    block.PutLiteral(match, 'a');
    block.PutMatch(match, 256, 1);
    block.PutMatch(match, 10, 8192);
    block.PutMatch(match, 3, 100);
    Write(dir, "flat-matches", ExpandFrame(270, match.Finish()));
    // The one-byte entry: every table in the single-code form.
    Write(dir, "single-codes", ExpandFrame(1, {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}));
}

// An archive made by the writer; the options byte of the archive target comes first.
Bytes ArchiveSeed(uint8_t options, const std::vector<test::Member>& entries, const char* id = "LZH") {
    return Cat(Bytes{options}, test::WrittenArchive(entries, id, options & 1 ? 0x5A3C9617 : 0));
}

void ArchiveSeeds(const fs::path& dir) {
    const Bytes text = corpus::Make(corpus::Kind::Text, 2000);
    const Bytes binary = corpus::Make(corpus::Kind::Binary, 2000);
    Write(dir, "empty", ArchiveSeed(0, {}));
    Write(dir, "methods",
          ArchiveSeed(4, {{"a.txt", text, kMethodLZH},
                          {"sub\\b.bin", binary, kMethodLH5},
                          {"runs.dat", Bytes(500, 7), kMethodRLE},
                          {"stored.dat", Bytes{1, 2, 3}, kMethodNON},
                          {"\\root.txt", Bytes{'x'}, kMethodLZH}}));
    Write(dir, "selected", ArchiveSeed(4 | 16, {{"a.txt", text, kMethodLZH}, {"c.txt", text, kMethodRLE}}));
    Write(dir, "locked",
          ArchiveSeed(1 | 2, {{"plain.txt", text, kMethodLZH},
                              {"key.txt", text, kMethodLH5, 1},
                              {"scrambled.txt", text, kMethodLZH, 2}}));
    Write(dir, "space-checked", ArchiveSeed(8, {{"a.txt", text, kMethodLH5}}, "LH5"));
}

// A program file: an image of imageSize bytes, the skipped byte, the texts, the archive and the
// trailer that locates the image.
Bytes ProgramFile(uint32_t imageSize, const std::vector<std::string>& texts, const Bytes& archive) {
    Bytes file(imageSize, 0x90);
    file.push_back(0x00);  // the skipped byte
    for (const std::string& t : texts) {
        file.push_back(static_cast<uint8_t>(t.size()));
        file.insert(file.end(), t.begin(), t.end());
    }
    file.insert(file.end(), archive.begin(), archive.end());
    const uint32_t q = imageSize / 10;
    return Cat(
        file, Bytes{static_cast<uint8_t>(q), static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(imageSize % 10), 0x4C});
}

void PayloadSeeds(const fs::path& dir) {
    const std::vector<std::string> texts{"Can&celar", "Texto", "Win-32", "", "Erro", "Um momento", "Code:", "Setup"};
    const Bytes framed = ArchiveSeed(0, {{"qov.txt", Bytes(40, 'q'), kMethodLZH}});
    const Bytes archive(framed.begin() + 1, framed.end());  // without the options byte
    Write(dir, "small-image", ProgramFile(37, texts, archive));
    Write(dir, "no-archive", ProgramFile(0, texts, {}));
    Write(dir, "long-text", ProgramFile(10, {std::string(255, 'x'), "", "", "", "", "", "", ""}, archive));
    Write(dir, "no-mark", Bytes{1, 0, 0, 0x4B});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: presetup_fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path root(argv[1]);
    CodecSeeds(root, "rle", kMethodRLE);
    CodecSeeds(root, "lzh", kMethodLZH);
    CodecSeeds(root, "lh5", kMethodLH5);
    Lh5HandMadeSeeds(root / "expand_lh5");
    CompressSeeds(root / "differential_compress_lzh");
    CompressSeeds(root / "differential_compress_lh5_best");
    ArchiveSeeds(root / "expand_archive");
    PayloadSeeds(root / "read_payload");
    return 0;
}
