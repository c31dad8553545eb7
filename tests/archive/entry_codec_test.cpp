// ExpandEntry through the real codecs: the damaged-table rule by lock, cancel through the
// progress event, and unscrambling of lock-2 entries.
#include <gtest/gtest.h>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/codec_runner.h"

namespace presetup {
namespace {

// An LH5 block whose pre-code is a single code for symbol 19, outside its alphabet.
const std::vector<uint8_t> kBadTables = {
    0x00, 0x01,  // block of 1 token
    0x04,        // 00000 (pre-code count 0: single code) 100..
    0xC0,        // ..11 (symbol 19) then padding
    0x00, 0x00,
};

TEST(EntryCodec, DamagedLh5TablesByLock) {
    struct Case {
        int32_t lock, key;
        const char* message;
    };
    for (const Case& c :
         {Case{0, 0, "Bad decode table in archive!"}, Case{-3, 5, "Bad decode table in archive!"},
          Case{1, 5, "File locked -- valid key required"}, Case{2, 5, "File locked -- valid key required"}}) {
        TArkive arkive;
        arkive.Key = c.key;
        TMemoryStream source(kBadTables), dest;
        try {
            arkive.ExpandEntry(dest, source, 6, 100, 0, kMethodLH5, "LH5", c.lock);
            ADD_FAILURE() << "no exception for lock " << c.lock;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << "lock " << c.lock;
        }
    }
}

TEST(EntryCodec, CancelEndsAsAChecksumFailure) {
    std::vector<uint8_t> data(30000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    const auto stream = test::CompressWith(kMethodRLE, data);
    TArkive arkive;
    int events = 0;
    arkive.OnShowProgress = [&](int32_t& p) {
        if (++events == 2) p = -1;
    };
    TMemoryStream source(stream.bytes), dest;
    EXPECT_THROW(arkive.ExpandEntry(dest, source, static_cast<int32_t>(stream.bytes.size()), 30000,
                                    static_cast<int32_t>(test::ByteSum(data)), kMethodRLE, "RLE", 0),
                 EBadChecksum);
    EXPECT_EQ(events, 2);
    EXPECT_LT(dest.Size(), 30000);
}

TEST(EntryCodec, LeavesTheSourceAfterTheEntryData) {
    // Whatever a decoder leaves unread, the next entry starts after the compressed size.
    const std::vector<uint8_t> data(5000, 'z');
    auto stream = test::CompressWith(kMethodLZH, data).bytes;
    // The first refill takes 8,192 bytes and the decoder is done with them; the declared size
    // reaches 40 bytes further.
    ASSERT_LT(stream.size(), 8192u);
    stream.resize(8192 + 40, 0xEE);
    TArkive arkive;
    TMemoryStream source(stream), dest;
    arkive.ExpandEntry(dest, source, 8192 + 40, 5000, static_cast<int32_t>(test::ByteSum(data)), kMethodLZH, "LZH", 0);
    EXPECT_EQ(source.Position(), 8192 + 40);
    EXPECT_EQ(dest.Bytes(), data);
}

}  // namespace
}  // namespace presetup
