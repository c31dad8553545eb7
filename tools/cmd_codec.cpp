// arkive encode and decode: one raw codec stream through RunCodec, no archive around it.
#include <cstdio>
#include <limits>
#include <memory>

#include "archive/arkive.h"
#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/progress.h"

namespace presetup::cli {

namespace {

constexpr int32_t kLongintMax = std::numeric_limits<int32_t>::max();

// IN as a stream with a known size: a file as it is, standard input read into memory.
std::unique_ptr<TStream> OpenInput(const std::string& path, int32_t& size) {
    std::unique_ptr<TStream> in;
    if (path == "-") {
        auto memory = std::make_unique<TMemoryStream>();
        THandleStream stdinStream(0);
        uint8_t chunk[64 * 1024];
        for (int32_t n; (n = stdinStream.Read(chunk, sizeof chunk)) > 0;) memory->WriteBuffer(chunk, n);
        memory->SetPosition(0);
        in = std::move(memory);
    } else {
        in = std::make_unique<TFileStream>(HostToDos(path), fmOpenRead | fmShareDenyWrite);
    }
    const int64_t bytes = in->Size();
    if (bytes > kLongintMax) throw EReadError("input larger than 2 GB: " + path);
    size = static_cast<int32_t>(bytes);
    return in;
}

std::unique_ptr<TStream> OpenOutput(const std::string& path) {
    if (path == "-") return std::make_unique<THandleStream>(1);
    return std::make_unique<TFileStream>(HostToDos(path), fmCreate);
}

// The checksum goes to stdout, or to stderr when stdout carries the data.
void ReportChecksum(const std::string& outPath, const char* what, int32_t checksum) {
    std::fprintf(outPath == "-" ? stderr : stdout, "%s %08X\n", what, static_cast<uint32_t>(checksum));
}

const std::set<int> kCodecs = {kMethodRLE, kMethodLZH, kMethodLH5};

} // namespace

int CmdEncode(const Args& args) {
    const Parsed p = ParseOptions(args, {"-m", "-k"}, {});
    if (!p.Value("-m")) throw UsageError("encode needs -m RLE|LZH|LH5");
    if (p.operands.size() != 2) throw UsageError("encode needs IN and OUT");
    const int method = ParseMethod(*p.Value("-m"), kCodecs);
    TArkive c;
    if (auto key = p.Value("-k")) c.Key = ParseLongint(*key, "key");
    int32_t size = 0;
    auto in = OpenInput(p.operands[0], size);
    auto out = OpenOutput(p.operands[1]);
    // A margin below zero lifts the output limit: the stream is written even when larger.
    c.CompressMargin = size - kLongintMax;
    TerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    int32_t checksum = 0;
    c.RunCodec(*out, *in, size, size, method, checksum, pmCompress, false);
    ReportChecksum(p.operands[1], "checksum", checksum);
    return 0;
}

int CmdDecode(const Args& args) {
    const Parsed p = ParseOptions(args, {"-m", "-k", "-n"}, {"--unscramble"});
    if (!p.Value("-m")) throw UsageError("decode needs -m RLE|LZH|LH5");
    if (!p.Value("-n")) throw UsageError("decode needs -n SIZE (the original size)");
    if (p.operands.size() != 2) throw UsageError("decode needs IN and OUT");
    const int method = ParseMethod(*p.Value("-m"), kCodecs);
    const int32_t expected = ParseLongint(*p.Value("-n"), "size");
    if (expected < 0) throw UsageError("size must not be negative");
    TArkive c;
    if (auto key = p.Value("-k")) c.Key = ParseLongint(*key, "key");
    int32_t size = 0;
    auto in = OpenInput(p.operands[0], size);
    auto out = OpenOutput(p.operands[1]);
    TerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    int32_t checksum = 0;
    c.RunCodec(*out, *in, size, expected, method, checksum, pmExpand, p.flags.count("--unscramble") > 0);
    ReportChecksum(p.operands[1], "checksum", checksum);
    return 0;
}

} // namespace presetup::cli
