// The codec byte I/O, driven directly: refills and progress, cancel, spill and final flush,
// the output limit, key scrambling and the checksums.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "codecs/codec_io.h"
#include "archive/errors.h"
#include "platform/stream.h"

namespace presetup {
namespace {

// Drives TCodecRun one byte at a time over memory streams and checks what becomes visible at its
// 8,192-byte buffer boundaries. On the input side that is refills, progress events and the
// exhausted flag; on the output side it is spills, the size limit and the final Flush. Pattern
// supplies the data and RecordingStream shows how the output was cut into writes. Checksums are
// read from the run itself, also while bytes are still buffered. PercentOf and ByteSum are tested
// on their own.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // 7 is odd, so the values repeat only after 256 bytes and a lost or doubled byte shows up in a
    // comparison.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// Counts every write that reaches the destination.
class RecordingStream : public TMemoryStream {
public:
    int32_t Write(const void* buffer, int32_t count) override {
        writes.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
    std::vector<int32_t> writes;
};

TEST(CodecIo, PercentOfSwitchesFormulaAbove100000) {
    EXPECT_EQ(PercentOf(8192, 10000), 81);
    EXPECT_EQ(PercentOf(10000, 10000), 100);
    // Above 100,000 the size is divided first: 250,000 div 100 is 2,500, and 8,192 div 2,500 is 3.
    EXPECT_EQ(PercentOf(8192, 250000), 3);
    EXPECT_EQ(PercentOf(99999, 100000), 99);            // multiplying: 9,999,900 div 100,000
    // This pins the switch itself: multiplying first would give 10,000,000 div 100,001, which is
    // 99.
    EXPECT_EQ(PercentOf(100000, 100001), 100);          // dividing: 100,000 div 1,000
    EXPECT_EQ(PercentOf(2147483647, 2147483647), 100);  // no overflow
}

// The vector steps (64 and 16 bytes) and the byte tail, from every alignment; all 0xFF bytes
// make the total pass 2^32 from a start offset, which must wrap as a 32-bit sum does.
TEST(CodecIo, ByteSumEqualsTheSumOfTheBytesForEveryLengthAndStart) {
    const std::vector<uint8_t> bytes = Pattern(300);
    for (size_t start = 0; start < 16; ++start) {
        for (size_t n = 0; n + start <= bytes.size(); ++n) {
            const uint32_t plain = std::accumulate(bytes.begin() + start, bytes.begin() + start + n, 0u);
            ASSERT_EQ(ByteSum(bytes.data() + start, n), plain) << "start " << start << " length " << n;
        }
    }
    // The sum is 4,335,000,000, which is 40,032,704 after the wrap at 2^32.
    const std::vector<uint8_t> ones(17'000'000, 0xFF);
    EXPECT_EQ(ByteSum(ones.data(), ones.size()), static_cast<uint32_t>(17'000'000ull * 255));
}

TEST(CodecIo, CodecInputRefillsRaiseProgressPerBuffer) {
    struct Case {
        size_t size;
        std::vector<int32_t> events;
    };
    // 10,000 bytes take two refills, of 8,192 and 1,808 bytes, hence 81 and then 100. An empty
    // source raises no event.
    for (const Case& c : {Case{10000, {81, 100}}, Case{250000, {3}}, Case{0, {}}}) {
        TMemoryStream source(Pattern(c.size)), dest;
        std::vector<int32_t> events;
        TCodecSettings settings;
        settings.OnShowProgress = [&](int32_t& p) { events.push_back(p); };
        TCodecRun run(dest, source, static_cast<int32_t>(c.size), pmExpand, false, settings);
        size_t taken = 0;
        while (true) {
            run.GetInputByte();
            // The flag has to be asked after the call and before the byte is used, because the 0
            // returned at the end is also a valid data byte.
            if (run.InputExhausted()) break;
            ++taken;
            // One more byte would refill the buffer and raise a second event, which the expected
            // list does not hold.
            if (c.size == 250000 && taken == 8192) break;  // the first event is enough there
        }
        EXPECT_EQ(events, c.events) << c.size;
        if (c.size != 250000) {
            EXPECT_EQ(taken, c.size);
        }
    }
}

TEST(CodecIo, CodecInputSourceShorterThanItsSizeEndsWithoutError) {
    TMemoryStream source(Pattern(100)), dest;
    // The run is told 5,000 bytes but the stream has 100. The end of the stream decides, and later
    // calls go on returning 0 with the flag set.
    TCodecRun run(dest, source, 5000, pmExpand, false, {});
    int taken = 0;
    for (run.GetInputByte(); !run.InputExhausted(); run.GetInputByte()) ++taken;
    EXPECT_EQ(taken, 100);
    EXPECT_EQ(run.GetInputByte(), 0);
    EXPECT_TRUE(run.InputExhausted());
}

TEST(CodecIo, CodecInputCancelKeepsTheBufferAndTheFlag) {
    const auto bytes = Pattern(300);
    TMemoryStream source(bytes), dest;
    TCodecSettings settings;
    int events = 0;
    settings.OnShowProgress = [&](int32_t& p) {
        ++events;
        // The percentage is passed by reference, and setting it to -1 is how the handler cancels.
        p = -1;
    };
    TCodecRun run(dest, source, 300, pmExpand, false, settings);
    // The refill has already filled the buffer when the handler cancels, so this call returns 0
    // although data is there. The next one returns bytes[0], which is 3, so a caller has to stop
    // on the flag and not on the byte.
    EXPECT_EQ(run.GetInputByte(), 0);
    EXPECT_TRUE(run.InputExhausted());
    EXPECT_EQ(run.GetInputByte(), bytes[0]);  // served from the buffer
    EXPECT_TRUE(run.InputExhausted());        // and the flag stays set
    EXPECT_EQ(events, 1);
}

TEST(CodecIo, CodecInputUnscramblesWithKeyBytesLowFirstAndSumsRawBytes) {
    const std::vector<uint8_t> raw = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    const int32_t key = 0x04030201;
    for (bool unscramble : {true, false}) {
        TMemoryStream source(raw), dest;
        TCodecSettings settings;
        settings.Key = key;
        TCodecRun run(dest, source, 6, pmExpand, unscramble, settings);
        std::vector<uint8_t> got;
        for (uint8_t b = run.GetInputByte(); !run.InputExhausted(); b = run.GetInputByte()) got.push_back(b);
        // The key bytes are 01 02 03 04 and start over after four: 0x10 ^ 0x01 is 0x11, and the
        // fifth byte, 0x50, meets 0x01 again and gives 0x51.
        const std::vector<uint8_t> want = unscramble ? std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x51, 0x62} : raw;
        EXPECT_EQ(got, want);
        // The sum is 336 in both rounds, since it is taken before the key is applied.
        EXPECT_EQ(run.InputChecksum(), 0x10 + 0x20 + 0x30 + 0x40 + 0x50 + 0x60);
    }
    // Key 0 never unscrambles.
    TMemoryStream source(raw), dest;
    TCodecRun run(dest, source, 6, pmExpand, true, {});
    EXPECT_EQ(run.GetInputByte(), 0x10);
}

TEST(CodecIo, CodecOutputSpillsOnlyWhenTheNextByteArrives) {
    struct Case {
        int count;
        std::vector<int32_t> beforeFlush, afterFlush;
    };
    // Byte 8,192 fills the buffer but does not write it; byte 8,193 does, and Flush writes the one
    // left over. With nothing put, Flush makes no write at all.
    for (const Case& c : {Case{8192, {}, {8192}}, Case{8193, {8192}, {8192, 1}}, Case{0, {}, {}}}) {
        TMemoryStream source;
        RecordingStream dest;
        // A source size of 0 does not limit the output here, because the limit applies to
        // compressing only.
        TCodecRun run(dest, source, 0, pmExpand, false, {});
        for (int i = 0; i < c.count; ++i) run.PutOutputByte(static_cast<uint8_t>(i));
        EXPECT_EQ(dest.writes, c.beforeFlush) << c.count;
        run.Flush();
        EXPECT_EQ(dest.writes, c.afterFlush) << c.count;
        EXPECT_EQ(run.OutputCount(), c.count);
    }
}

TEST(CodecIo, CodecOutputCompressLimitIsSourceSizeMinusMargin) {
    for (int margin : {0, 10, -5}) {
        TMemoryStream source(Pattern(100)), dest;
        TCodecSettings settings;
        settings.CompressMargin = margin;
        TCodecRun run(dest, source, 100, pmCompress, false, settings);
        // The margins give 100, 90 and 105 bytes; a negative margin lets the output grow past the
        // source.
        const int allowed = 100 - margin;
        for (int i = 0; i < allowed; ++i) run.PutOutputByte(1);
        EXPECT_THROW(run.PutOutputByte(1), EUnableToCompress) << margin;
        // The refused byte must not be counted.
        EXPECT_EQ(run.OutputCount(), allowed);
    }
}

TEST(CodecIo, CodecOutputLimitAcrossSpillBoundary) {
    TMemoryStream source, dest;
    // The limit comes from the size passed in, not from the stream, which is empty.
    TCodecRun run(dest, source, 20000, pmCompress, false, {});
    for (int i = 0; i < 20000; ++i) run.PutOutputByte(static_cast<uint8_t>(i));
    EXPECT_THROW(run.PutOutputByte(0), EUnableToCompress);
    // The run stays usable after the refusal: two spills wrote 16,384 bytes, and Flush has to add
    // the 3,616 accepted ones still buffered.
    run.Flush();
    EXPECT_EQ(dest.Size(), 20000);
}

TEST(CodecIo, CodecOutputScramblesAcrossBuffersAndSumsScrambledBytes) {
    const int32_t key = static_cast<int32_t>(0xA1B2C3D4);
    const uint8_t keyBytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    const auto plain = Pattern(20001);
    TMemoryStream source(plain), dest;
    TCodecSettings settings;
    settings.Key = key;
    // The false turns off unscrambling of input only; the output is scrambled because the run
    // compresses with a key that is not 0. The limit of 30,000 leaves room for all 20,001 bytes.
    TCodecRun run(dest, source, 30000, pmCompress, false, settings);
    for (uint8_t b : plain) run.PutOutputByte(b);
    uint32_t sum = 0;
    std::vector<uint8_t> want(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        // The key position follows the count of all bytes put, across spills: the first byte is
        // 0x03 ^ 0xD4, or 0xD7.
        want[i] = plain[i] ^ keyBytes[i % 4];
        sum += want[i];
    }
    // At this point 3,617 bytes are still in the buffer, and the checksum must already include
    // them.
    EXPECT_EQ(static_cast<uint32_t>(run.OutputChecksum()), sum);  // before the last flush
    run.Flush();
    EXPECT_EQ(dest.Bytes(), want);
    EXPECT_EQ(static_cast<uint32_t>(run.OutputChecksum()), sum);
}

TEST(CodecIo, CodecOutputDestinationWriteErrorLeavesThePut) {
    class FullDisk : public TStream {
    public:
        int32_t Read(void*, int32_t) override { return 0; }
        int32_t Write(const void*, int32_t) override { return 0; }
        int64_t Seek(int64_t, SeekOrigin) override { return 0; }
    } dest;
    TMemoryStream source;
    TCodecRun run(dest, source, 0, pmExpand, false, {});
    // These puts only fill the buffer, so the failing destination is not noticed until the next
    // one has to spill.
    for (int i = 0; i < 8192; ++i) run.PutOutputByte(0);
    EXPECT_THROW(run.PutOutputByte(0), EWriteError);
}

TEST(CodecIo, CodecInputChecksumCountsOnlyTakenBytes) {
    const auto bytes = Pattern(9000);
    TMemoryStream source(bytes), dest;
    TCodecRun run(dest, source, 9000, pmCompress, false, {});
    uint32_t sum = 0;
    // The second refill brings in 808 bytes, of which 308 are taken; the other 500 must stay out
    // of the checksum.
    for (int i = 0; i < 8500; ++i) sum += run.GetInputByte();
    EXPECT_EQ(static_cast<uint32_t>(run.InputChecksum()), sum);
}

}  // namespace
}  // namespace presetup
