// arkive encode and decode: one raw codec stream through RunCodec, no archive around it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

#include "archive/arkive.h"
#include "codecs/codec_io.h"
#include "codecs/codec_table.h"
#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/temp_files.h"

namespace presetup::cli {

namespace {

constexpr int32_t kLongintMax = std::numeric_limits<int32_t>::max();

// IN as a stream with a known size: a regular file as it is; standard input read up to the
// format's limit, its bytes beyond a few megabytes in a temporary file.
std::unique_ptr<TStream> OpenInput(const std::string& path, int32_t& size) {
    std::unique_ptr<TStream> in;
    if (path == "-") {
        auto spill = std::make_unique<TSpillStream>(int64_t{16} << 20);
        THandleStream stdinStream(0);
        std::vector<uint8_t> chunk(64 * 1024);
        for (int32_t n; (n = stdinStream.Read(chunk.data(), static_cast<int32_t>(chunk.size()))) > 0;) {
            if (spill->Position() + n > kLongintMax) throw EReadError("standard input larger than 2 GB");
            spill->WriteBuffer(chunk.data(), n);
        }
        spill->SetPosition(0);
        in = std::move(spill);
    } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(HostPath(path), ec) && std::filesystem::exists(HostPath(path), ec))
            throw MakeFOpenError(path, "not a regular file");
        in = std::make_unique<TFileStream>(THostPath{HostPath(path).native()}, fmOpenRead | fmShareDenyWrite);
    }
    const int64_t bytes = in->Size();
    if (bytes > kLongintMax) throw EReadError("input larger than 2 GB: " + path);
    size = static_cast<int32_t>(bytes);
    return in;
}

// The checksum goes to stdout, or to stderr when stdout carries the data.
void ReportChecksum(const std::string& outPath, const char* what, int32_t checksum) {
    std::fprintf(outPath == "-" ? stderr : stdout, "%s %08X\n", what, static_cast<uint32_t>(checksum));
}

// The decoded stream, cut at the size asked for: a decoder may finish its last match past it.
// Keeps the count of the bytes passed on, and the sum of those it cuts off: the sum of the
// bytes passed on is the run's output checksum less that, with no second pass over the rest.
class TSizedOutput : public TStream {
public:
    TSizedOutput(TStream& out, int32_t size) : out_(out), left_(size) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        const int32_t n = std::min(count, left_);
        if (n > 0) {
            out_.WriteBuffer(buffer, n);
            left_ -= n;
            written_ += n;
        }
        if (n < count) cut_ += ByteSum(static_cast<const uint8_t*>(buffer) + n, static_cast<size_t>(count - n));
        return count;
    }
    int64_t Seek(int64_t, SeekOrigin) override { return written_; }
    int32_t Written() const { return written_; }
    // The sum of the bytes passed on, given the run's checksum of every byte written here.
    int32_t Sum(int32_t runChecksum) const { return static_cast<int32_t>(static_cast<uint32_t>(runChecksum) - cut_); }

private:
    TStream& out_;
    int32_t left_;
    int32_t written_ = 0;
    uint32_t cut_ = 0;
};

}  // namespace

int CmdEncode(const TArgs& args) {
    const TParsed p = ParseOptions(args, {"-m", "-k"}, {"--best"});
    if (!p.Value("-m")) throw EUsageError("encode needs -m " + MethodChoices(TMethodUse::Stream));
    if (p.Operands.size() != 2) throw EUsageError("encode needs IN and OUT");
    const int method = ParseMethod(*p.Value("-m"), TMethodUse::Stream);
    TArkive c;
    c.CompressBest = ParseBest(p, method);
    if (auto key = p.Value("-k")) c.Key = ParseLongint(*key, "key");
    int32_t size = 0;
    auto in = OpenInput(p.Operands[0], size);
    TReplacingOutput out(p.Operands[1]);
    // A margin below zero lifts the output limit: the stream is written even when larger.
    c.CompressMargin = size - kLongintMax;
    TTerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    int32_t checksum = 0;
    c.RunCodec(out.Stream(), *in, size, size, method, checksum, pmCompress, false);
    out.Commit();
    ReportChecksum(p.Operands[1], "checksum", checksum);
    return 0;
}

int CmdDecode(const TArgs& args) {
    const TParsed p = ParseOptions(args, {"-m", "-k", "-n"}, {"--unscramble"});
    if (!p.Value("-m")) throw EUsageError("decode needs -m " + MethodChoices(TMethodUse::Stream));
    if (!p.Value("-n")) throw EUsageError("decode needs -n SIZE (the original size)");
    if (p.Operands.size() != 2) throw EUsageError("decode needs IN and OUT");
    const int method = ParseMethod(*p.Value("-m"), TMethodUse::Stream);
    const int32_t expected = ParseLongint(*p.Value("-n"), "size");
    if (expected < 0) throw EUsageError("size must not be negative");
    TArkive c;
    if (auto key = p.Value("-k")) c.Key = ParseLongint(*key, "key");
    int32_t size = 0;
    auto in = OpenInput(p.Operands[0], size);
    TReplacingOutput out(p.Operands[1]);
    TTerminalProgress progress;
    c.OnShowProgress = progress.Handler();
    TSizedOutput sized(out.Stream(), expected);
    int32_t checksum = 0;
    c.RunCodec(sized, *in, size, expected, method, checksum, pmExpand, p.Flags.count("--unscramble") > 0);
    // An input that ended early leaves OUT as it was: what the codec made beyond the input's
    // end is made up.
    if (sized.Written() < expected) {
        std::fprintf(stderr, "arkive decode: %s: the input ended early: %d of %d bytes decoded\n",
                     p.Operands[0].c_str(), sized.Written(), expected);
        return 1;
    }
    if (c.InputOverrun > CodecFor(method).LookAhead) {
        std::fprintf(stderr, "arkive decode: %s: the input ended early: the stream needs more bytes than it holds\n",
                     p.Operands[0].c_str());
        return 1;
    }
    out.Commit();
    ReportChecksum(p.Operands[1], "checksum", sized.Sum(checksum));
    return 0;
}

}  // namespace presetup::cli
