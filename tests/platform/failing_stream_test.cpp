// The fault-injecting stream: what passes before the budget, how the crossing call and the
// calls after it fail on each side and in each mode.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/exceptions.h"
#include "platform/failing_stream.h"

namespace presetup {
namespace {

using Side = TFailingStream::Side;
using Failure = TFailingStream::Failure;

std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
}

TEST(FailingStream, ReadsDeliverExactlyTheBudgetThenFail) {
    struct Case {
        int64_t budget;
        Failure failure;
    };
    for (const Case c : {Case{0, Failure::ShortCount}, Case{7, Failure::ShortCount}, Case{10, Failure::ShortCount},
                         Case{0, Failure::Raise}, Case{7, Failure::Raise}}) {
        SCOPED_TRACE(c.budget);
        TMemoryStream inner(Bytes(20));
        TFailingStream s(inner, Side::Read, c.budget, c.failure);
        uint8_t buf[20] = {};
        int64_t got = 0;
        // Reads of 5 bytes: the one that crosses the budget is short, the ones after it fail.
        for (int i = 0; i < 4; ++i) {
            if (got == c.budget && c.failure == Failure::Raise) {
                EXPECT_THROW(s.Read(buf + got, 5), EReadError);
                break;
            }
            got += s.Read(buf + got, 5);
        }
        EXPECT_EQ(got, c.budget);
        const std::vector<uint8_t> all = Bytes(20);
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + got), std::vector<uint8_t>(all.begin(), all.begin() + got));
        EXPECT_TRUE(s.Failed());
        EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    }
}

TEST(FailingStream, WritesTakeExactlyTheBudgetThenFail) {
    for (const Failure failure : {Failure::ShortCount, Failure::Raise}) {
        TMemoryStream inner;
        TFailingStream s(inner, Side::Write, 12, failure);
        const std::vector<uint8_t> data = Bytes(8);
        s.WriteBuffer(data.data(), 8);
        EXPECT_FALSE(s.Failed());
        EXPECT_EQ(s.Write(data.data(), 8), 4);  // the crossing write takes what fits
        EXPECT_THROW(s.WriteBuffer(data.data(), 8), EWriteError);
        ASSERT_EQ(inner.Size(), 12);
        EXPECT_EQ(inner.Bytes()[11], 4);
    }
}

TEST(FailingStream, TheOtherSideAndSeeksAreNotLimited) {
    TMemoryStream inner(Bytes(10));
    TFailingStream s(inner, Side::Write, 0, Failure::Raise);
    uint8_t buf[10];
    EXPECT_EQ(s.Read(buf, 10), 10);
    EXPECT_EQ(s.Seek(2, SeekOrigin::soBeginning), 2);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_FALSE(s.Failed());
}

}  // namespace
}  // namespace presetup
