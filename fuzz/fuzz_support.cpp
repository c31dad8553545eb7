/*
 * Turns a fuzzer's raw bytes into in-memory codec runs and aborts the process when a property of
 * their output fails. FuzzInput reads the bytes front to back, ParseExpandInput shapes them into a
 * stream with its settings, and Expand runs the engine on them. ExpandProperty and
 * RoundTripProperty judge the results themselves, while ExpandBothWays hands the engine's and a
 * reference decoder's outcomes to its caller to compare. Expansions of one input share nothing but
 * that input: each gets new streams and a new cancelling handler.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "codecs/codec_io.h"
#include "codecs/codec_table.h"
#include "platform/stream.h"
#include "tests/shared/checksum.h"

namespace presetup::fuzz {

using test::ByteSum;

// Past the end this gives 0, so an input of any length, even an empty one, still parses.
uint8_t FuzzInput::U8() { return p_ < end_ ? *p_++ : 0; }

int32_t FuzzInput::I32() {
    uint32_t v = 0;
    // Lowest byte first: 01 02 00 00 gives 513.
    for (int i = 0; i < 4; ++i) v |= uint32_t{U8()} << (8 * i);
    return static_cast<int32_t>(v);
}

std::vector<uint8_t> FuzzInput::Rest() {
    std::vector<uint8_t> rest(p_, end_);
    p_ = end_;
    return rest;
}

void Fail(const char* property) {
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::abort();
}

// Larger sizes wrap into 0..kMaxExpected, so kMaxExpected + 1 becomes 0; negative sizes pass
// unchanged, to be tried as they are.
int32_t CapExpected(int32_t size) { return size > kMaxExpected ? size % (kMaxExpected + 1) : size; }

// The order of the reads is the input's format: size, flags, key if bit 0 is set, cancel byte if
// bit 1 is set, then the stream. Changing it gives saved inputs another meaning.
ExpandInput ParseExpandInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    ExpandInput e;
    e.expected = CapExpected(in.I32());
    const uint8_t flags = in.U8();
    e.locked = flags & 1;
    e.key = e.locked ? in.I32() : 0;
    // 1 to 4 when cancelling, so 0 stays free to mean never.
    e.cancelAt = flags & 2 ? 1 + in.U8() % 4 : 0;
    e.stream = in.Rest();
    return e;
}

TShowProgressEvent CancellingHandler(int cancelAt) {
    if (cancelAt <= 0) return {};
    // The count lives in the handler, so runs to be compared each need their own to cancel at the
    // same event.
    return [events = 0, cancelAt](int32_t& percentage) mutable {
        if (++events == cancelAt) percentage = -1;
    };
}

namespace {

// cancelAt > 0: the progress handler cancels at that event.
Expansion Expand(int method, const std::vector<uint8_t>& stream, int32_t expected, int32_t key, bool unscramble,
                 int cancelAt = 0) {
    TArkive arkive;
    arkive.Key = key;
    arkive.OnShowProgress = CancellingHandler(cancelAt);
    TMemoryStream source(stream), dest;
    Expansion out;
    int32_t checksum = 0;
    // Only the bad-table error is an outcome; any other exception leaves here and fails the fuzz
    // target.
    try {
        arkive.RunCodec(dest, source, static_cast<int32_t>(stream.size()), expected, method, checksum, pmExpand,
                        unscramble);
    } catch (const ELZHBadDecodeTable&) {
        out.badTable = true;
    }
    // After a bad table this holds what reached dest before the error; the checksum is compared
    // only after a normal return.
    out.bytes = dest.Bytes();
    if (!out.badTable)
        Require(static_cast<uint32_t>(checksum) == ByteSum(out.bytes), "output checksum is the byte sum");
    return out;
}

}  // namespace

void ExpandProperty(int method, const uint8_t* data, size_t size) {
    const int32_t maxOverrun = CodecFor(method).Overshoot;
    const bool badTableAllowed = CodecFor(method).RejectsDamage;
    const ExpandInput in = ParseExpandInput(data, size);
    const int32_t expected = in.expected;
    const bool locked = in.locked;
    const int32_t key = in.key;
    const int cancelAt = in.cancelAt;
    const std::vector<uint8_t>& stream = in.stream;

    const Expansion plain = Expand(method, stream, expected, 0, false, cancelAt);
    Require(badTableAllowed || !plain.badTable, "no bad-table error from this method");
    if (!plain.badTable && maxOverrun >= 0) {
        const auto n = static_cast<int64_t>(plain.bytes.size());
        const int64_t floor = expected > 0 ? expected : 0;
        // With 100 expected and an overshoot of 10, 100 to 110 bytes pass, cancelled or not; with
        // 0 or less expected the output must be empty. A negative overshoot means no bound.
        Require(n >= floor && n <= floor + (expected > 0 ? maxOverrun : 0), "output size within its bounds");
    }
    if (locked && key != 0) {
        std::vector<uint8_t> unscrambled = stream;
        // The key repeats every four bytes, lowest first: 0x11223344 gives 44 33 22 11 44.
        for (size_t i = 0; i < unscrambled.size(); ++i) unscrambled[i] ^= static_cast<uint8_t>(key >> (8 * (i & 3)));
        const Expansion keyed = Expand(method, unscrambled, expected, 0, false, cancelAt);
        const Expansion viaKey = Expand(method, stream, expected, key, true, cancelAt);
        Require(keyed.badTable == viaKey.badTable && keyed.bytes == viaKey.bytes, "unscrambling is a byte-wise xor");
    }
}

Expansions ExpandBothWays(int method, const ExpandInput& in,
                          const std::function<void(TCodecRun&, int32_t expected)>& reference) {
    Expansions out;
    out.engine = Expand(method, in.stream, in.expected, in.key, in.locked, in.cancelAt);
    TMemoryStream source(in.stream), dest;
    {
        // The same settings as the engine's run, with a handler counting from zero.
        TCodecRun run(dest, source, static_cast<int32_t>(in.stream.size()), pmExpand, in.locked,
                      TCodecSettings{CancellingHandler(in.cancelAt), in.key, 0});
        try {
            reference(run, in.expected);
            run.Flush();  // as the driver: only after a normal return
        } catch (const ELZHBadDecodeTable&) {
            out.reference.badTable = true;
        }
    }
    out.reference.bytes = dest.Bytes();
    return out;
}

void RoundTripProperty(int method, const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool locked = in.U8() & 1;
    const int32_t key = locked ? in.I32() : 0;
    const std::vector<uint8_t> input = in.Rest();
    const auto n = static_cast<int32_t>(input.size());

    TArkive arkive;
    arkive.Key = key;
    // Streams may outgrow their input: under RLE, one of nothing but 0x94 doubles.
    arkive.CompressMargin = -(n + (1 << 20));  // a test of the codec, not of the limit
    TMemoryStream source(input), packed;
    int32_t inSum = 0;
    arkive.RunCodec(packed, source, n, 0, method, inSum, pmCompress, false);
    Require(static_cast<uint32_t>(inSum) == ByteSum(input), "compressing reports the input's byte sum");

    const std::vector<uint8_t>& stream = packed.Bytes();
    TMemoryStream packedIn(stream), unpacked;
    int32_t outSum = 0;
    // The same arkive, so the Key that was set while compressing also serves here.
    arkive.RunCodec(unpacked, packedIn, static_cast<int32_t>(stream.size()), n, method, outSum, pmExpand, true);
    Require(unpacked.Bytes() == input, "expanding gives the input back");
    Require(outSum == inSum, "both directions report the same checksum");
}

}  // namespace presetup::fuzz
