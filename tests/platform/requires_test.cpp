// The precondition check: a broken precondition stops a checked build at once, naming the
// condition; a release build compiles the check to nothing.
#include <gtest/gtest.h>

#include "codecs/codec_io.h"
#include "platform/requires.h"
#include "platform/stream.h"

namespace presetup {
namespace {

TEST(Requires, ABrokenPreconditionStopsACheckedBuild) {
#if defined(PRESETUP_CHECKED) && PRESETUP_CHECKED
    EXPECT_DEATH(PRESETUP_REQUIRES(1 + 1 == 3), "precondition failed: 1 \\+ 1 == 3");
    // One of the codecs' hot paths: taking more input than the buffer holds.
    TMemoryStream in(std::vector<uint8_t>(10, 7)), out;
    TCodecRun run(out, in, 10, pmExpand, false, TCodecSettings{});
    run.GetInputByte();
    EXPECT_DEATH(run.TakeInput(run.InputBuffered() + 1), "precondition failed");
#else
    int evaluated = 0;
    PRESETUP_REQUIRES(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
#endif
}

}  // namespace
}  // namespace presetup
