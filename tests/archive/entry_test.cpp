// ExpandEntry: the key requirement, the method switch and the checksum rules.
#include <gtest/gtest.h>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"

namespace presetup {
namespace {

const std::vector<uint8_t> kData = {'h', 'e', 'l', 'l', 'o'};
// 104 + 101 + 108 + 108 + 111 = 532, the plain byte sum that the cases below shift by the key.
constexpr int32_t kSum = 'h' + 'e' + 'l' + 'l' + 'o';

struct Outcome {
    std::string error;  // "" when it returned normally
    std::vector<uint8_t> written;
    int64_t sourcePos = 0;
};

// Runs one entry whose compressed and original sizes both equal the data size. The written bytes
// and the source position are collected after the catch, so a failed run still shows how far it
// got.
Outcome Expand(TArkive& c, uint8_t method, int32_t checksum, int32_t lock, const std::vector<uint8_t>& data = kData) {
    TMemoryStream source(data), dest;
    Outcome o;
    try {
        c.ExpandEntry(dest, source, static_cast<int32_t>(data.size()), static_cast<int32_t>(data.size()), checksum,
                      method, "LZH", lock);
    } catch (const Exception& e) {
        o.error = e.what();
    }
    o.written = dest.Bytes();
    o.sourcePos = source.Position();
    return o;
}

const std::string kBadKey = "File locked -- valid key required";
const std::string kBadSum = "Bad checksum during expansion -- data may be invalid";

TEST(Entry, StoredEntriesAreNeverCheckedOrUnscrambled) {
    TArkive c;
    EXPECT_EQ(Expand(c, kMethodNON, 12345, 0).error, "");       // wrong checksum ignored
    EXPECT_EQ(Expand(c, kMethodNON, 12345, 1).written, kData);  // lock 1, no key: still copied
    // Unscrambling with this key would flip the lowest bit of each byte and turn 'h' into 'i', so
    // an unchanged copy proves that it did not happen.
    c.Key = 0x01010101;
    EXPECT_EQ(Expand(c, kMethodNON, 0, 2).written, kData);  // lock 2: not unscrambled
}

TEST(Entry, LockedEntryWithoutKeyReadsNothing) {
    TArkive c;
    // Method 7 has no routine, yet it gives the same key error: the key is checked before the
    // method is chosen and before the source is read.
    for (uint8_t method : std::vector<uint8_t>{kMethodRLE, kMethodLZH, kMethodCUS, kMethodLH5, 7}) {
        const Outcome o = Expand(c, method, kSum, 1);
        EXPECT_EQ(o.error, kBadKey) << int(method);
        EXPECT_EQ(o.sourcePos, 0) << int(method);
        EXPECT_TRUE(o.written.empty());
    }
}

// A custom method whose handler copies the data and reports its sum.
void CopyingHandler(TArkive& c, int32_t reported) {
    // The sum is captured by value because the handler runs after this function has returned.
    c.OnExpand = [reported](TStream& dest, TStream& source, int32_t sourceSize, int32_t, const std::string&,
                            int32_t& checksum) {
        dest.CopyFrom(source, sourceSize);
        checksum = reported;
    };
}

TEST(Entry, ChecksumRulesByLock) {
    struct Case {
        int32_t lock, key, stored;
        std::string error;
    };
    // With a lock above 0, the stored value may be the sum (532) or the sum plus Key (1,532);
    // 1,531 is neither. With Key -1 the addition wraps, so 531 is accepted. Without a lock only
    // the plain sum counts.
    const std::vector<Case> cases = {
        {0, 0, kSum, ""},
        {0, 0, kSum + 1, kBadSum},
        {-1, 0, kSum + 1, kBadSum},      // negative lock: not locked
        {1, 1000, kSum, ""},             // plain sum accepted
        {1, 1000, kSum + 1000, ""},      // sum plus Key accepted
        {1, 1000, kSum + 999, kBadKey},  // neither: a key error, not a checksum error
        {1, -1, kSum - 1, ""},           // sum plus Key modulo 2^32
        {2, 1000, kSum + 1000, ""},
    };
    for (const Case& k : cases) {
        TArkive c;
        c.Key = k.key;
        CopyingHandler(c, kSum);
        EXPECT_EQ(Expand(c, kMethodCUS, k.stored, k.lock).error, k.error)
            << "lock " << k.lock << " key " << k.key << " stored " << k.stored;
    }
}

TEST(Entry, CustomHandlerSeesTheEntry) {
    TArkive c;
    int32_t seenSource = 0, seenDest = 0, seenChecksum = -1;
    std::string seenId;
    c.OnExpand = [&](TStream&, TStream&, int32_t sourceSize, int32_t destSize, const std::string& id,
                     int32_t& checksum) {
        seenSource = sourceSize;
        seenDest = destSize;
        seenId = id;
        seenChecksum = checksum;
        checksum = 42;
    };
    TMemoryStream source(kData), dest;
    // The destination size 9 differs from the 5 bytes of data to show that the handler gets the
    // declared sizes. Its checksum starts at 0, and the 42 it sets is what the stored 42 is
    // compared with.
    c.ExpandEntry(dest, source, 5, 9, 42, kMethodCUS, "XYZ", 0);
    EXPECT_EQ(seenSource, 5);
    EXPECT_EQ(seenDest, 9);
    EXPECT_EQ(seenId, "XYZ");
    EXPECT_EQ(seenChecksum, 0);
}

TEST(Entry, CustomMethodWithoutHandlerRunsNothing) {
    TArkive c;
    const Outcome ok = Expand(c, kMethodCUS, 0, 0);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.sourcePos, 0);
    EXPECT_TRUE(ok.written.empty());
    EXPECT_EQ(Expand(c, kMethodCUS, 1, 0).error, kBadSum);
}

// A number without a codec is never an entry that expands to nothing, whatever its checksum.
TEST(Entry, UnknownMethodNumberIsDamage) {
    for (uint8_t method : std::vector<uint8_t>{5, 9, 255}) {
        for (int32_t stored : {0, kSum}) {
            TArkive c;
            c.Key = 1000;
            CopyingHandler(c, kSum);  // a custom method's handler is no codec for other numbers
            const Outcome o = Expand(c, method, stored, 0);
            EXPECT_EQ(o.error, "Unrecognized compression method: \"#" + std::to_string(method) + "\" in header")
                << int(method);
            EXPECT_EQ(o.sourcePos, 0);
            EXPECT_TRUE(o.written.empty());
        }
    }
}

TEST(Entry, HandlerExceptionPassesUnchanged) {
    TArkive c;
    c.OnExpand = [](TStream&, TStream&, int32_t, int32_t, const std::string&, int32_t&) {
        throw EReadError("handler failed");
    };
    // The handler's own message must come out, not a key or checksum error in its place.
    EXPECT_EQ(Expand(c, kMethodCUS, 0, 0).error, "handler failed");
}

}  // namespace
}  // namespace presetup
