// PutOutputBytes against the byte-at-a-time path it stands for: same stored bytes, spills,
// checksum, count and the same point of failure at the output limit.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/codec_io.h"
#include "archive/errors.h"
#include "platform/stream.h"

namespace presetup {
namespace {

struct Outcome {
    std::vector<uint8_t> dest;
    int32_t sum = 0, count = 0;
    bool limitHit = false;
    bool operator==(const Outcome&) const = default;
};

// Writes the pieces either in one call each or byte by byte. limit is the source size, which
// with the margin of 0 is the output limit.
Outcome Write(const std::vector<std::vector<uint8_t>>& pieces, int32_t limit, int32_t key, bool bulk) {
    TMemoryStream source, dest;
    TCodecSettings settings;
    settings.Key = key;
    // Compressing, so that the output limit (source size - margin) and scrambling apply.
    TCodecRun run(dest, source, limit, pmCompress, false, settings);
    Outcome o;
    try {
        for (const auto& p : pieces) {
            if (bulk) {
                run.PutOutputBytes(p.data(), static_cast<int32_t>(p.size()));
            } else {
                for (uint8_t b : p) run.PutOutputByte(b);
            }
        }
        run.Flush();
    } catch (const EUnableToCompress&) {
        o.limitHit = true;
    }
    o.dest = dest.Bytes();
    o.sum = run.OutputChecksum();
    o.count = run.OutputCount();
    return o;
}

TEST(CodecIoBulk, MatchesBytewiseAcrossSpillsAndTheLimit) {
    std::vector<std::vector<uint8_t>> pieces;
    for (int i = 0; i < 200; ++i) pieces.push_back(std::vector<uint8_t>(1 + (i * 37) % 257, static_cast<uint8_t>(i)));
    pieces.push_back(std::vector<uint8_t>(9000, 0xAB));  // longer than a buffer
    size_t total = 0;
    for (const auto& p : pieces) total += p.size();
    for (int32_t limit : {static_cast<int32_t>(total), 8192, 8191, 12345, 100}) {
        for (int32_t key : {0, 0x12345678}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << " key " << key);
            EXPECT_EQ(Write(pieces, limit, key, true), Write(pieces, limit, key, false));
        }
    }
}

}  // namespace
}  // namespace presetup
