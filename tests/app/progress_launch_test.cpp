// The bar's geometry, the launch-and-wait loop, the timed wait and the clean-up list.
#include <gtest/gtest.h>

#include <memory>

#include "app/launch.h"
#include "app/progress_bar.h"
#include "platform/headless/ui_headless.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "tests/support/fake_kernel.h"

namespace presetup {
namespace {

TEST(ProgressLaunch, ProgressXScaleRoundingAndTheShippedNumbers) {
    struct Case {
        int32_t total, trailerPos, x;
    };
    // The values fit x = 23 + total * 140 / (trailerPos - 185000), with halves rounded to the even
    // number. For the first row, 1361965 * 140 / 1363680 is about 139.8, which rounds to 140 and
    // gives 163. The second and third rows lie on either side of 280.5.
    const Case cases[] = {
        {1361965, 1548680, 163},                                    // the shipped copy stage ends here
        {2732230, 1548680, 303},                                    // the last fill of the expansion stage...
        {2732231, 1548680, 304},                                    // ...and the first one that is not drawn
        {32, 185256, 41},                                           // 17.5 rounds to 18
        {96, 185256, 75},                                           // 52.5 rounds to 52
        {0, 185001, 23},         {2147483647, 185001, 2147483647},  // held to the 32-bit range
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressX(c.total, c.trailerPos), c.x) << c.total << "/" << c.trailerPos;
    // Here the divisor trailerPos - 185000 is zero, and in the next line it is negative; neither
    // gives a position.
    EXPECT_EQ(ProgressX(1000, 185000), std::nullopt);
    EXPECT_EQ(ProgressX(1000, 100), std::nullopt);
}

// The application owns the backend, and the plain pointer is kept so that a test can read the pump
// count. It is valid only as long as app lives.
struct Loop {
    Loop() {
        auto backend = std::make_unique<THeadlessBackend>();
        headless = backend.get();
        app = std::make_unique<TApplication>(std::move(backend));
    }
    THeadlessBackend* headless;
    std::unique_ptr<TApplication> app;
    test::TFakeKernel kernel;
};

TEST(ProgressLaunch, RunAndWaitStartFailureIsReturnedWithoutWaiting) {
    Loop l;
    l.kernel.NextResult = kExecFileNotFound;
    EXPECT_EQ(RunAndWait(*l.app, l.kernel, "C:\\temp\\qov_s32.exe", 5), 2);
    // No usage query at all means that the wait loop was never entered, so the start's error code
    // comes back at once.
    EXPECT_EQ(l.kernel.UsageQueries, 0);
    ASSERT_EQ(l.kernel.Starts.size(), 1u);
    EXPECT_EQ(l.kernel.Starts[0].CommandLine, "C:\\temp\\qov_s32.exe");
    EXPECT_EQ(l.kernel.Starts[0].ShowState, 5);
}

TEST(ProgressLaunch, RunAndWaitWaitsUntilTheProgramEndsAndReturns32) {
    Loop l;
    l.kernel.RunningQueries = 3;
    EXPECT_EQ(RunAndWait(*l.app, l.kernel, "C:\\x.exe", 5), 32);
    // Three queries answer that the program is running and the fourth that it has ended. The
    // messages are pumped at least once for each of them, which keeps the window alive during the
    // wait.
    EXPECT_EQ(l.kernel.UsageQueries, 4);
    EXPECT_GE(l.headless->Pumps(), 4u);

    Loop ended;  // already ended at the first test: one pump, one query
    EXPECT_EQ(RunAndWait(*ended.app, ended.kernel, "C:\\x.exe", 5), 32);
    EXPECT_EQ(ended.kernel.UsageQueries, 1);
    EXPECT_EQ(ended.headless->Pumps(), 1u);
}

TEST(ProgressLaunch, RunAndWaitTerminatingEndsTheWaitAndLongCommandLinesAreCut) {
    Loop l;
    l.kernel.RunningQueries = 1000000;
    // The application is already terminating before the call. The program is started all the same
    // and 32 is returned, but the million running answers are never asked for.
    l.app->Terminate();
    EXPECT_EQ(RunAndWait(*l.app, l.kernel, std::string(300, 'a'), 5), 32);
    EXPECT_EQ(l.kernel.UsageQueries, 0);
    EXPECT_EQ(l.kernel.Starts.at(0).CommandLine.size(), 255u);
}

// A clock that moves one second per reading, from a chosen start.
struct SteppingClock {
    int32_t now;
    std::vector<int32_t> seen;
    int32_t operator()() {
        seen.push_back(now);
        const int32_t value = now;
        // The clock wraps at 86400, the seconds of a day, so the reading after 23:59:59 is 0.
        now = (now + 1) % 86400;
        return value;
    }
};

TEST(ProgressLaunch, DelayEndsAtTheFirstValueMoreThanTheSecondsAbove) {
    Loop l;
    SteppingClock clock{36000, {}};  // 10:00:00
    Delay(
        *l.app, [&] { return clock(); }, 2);
    // With a start of 36000 and 2 seconds, 36002 is not yet enough: the wait ends at the first
    // reading above it.
    EXPECT_EQ(clock.seen.back(), 36003);

    SteppingClock late{86398, {}};  // 23:59:58, over midnight
    Delay(
        *l.app, [&] { return late(); }, 2);
    // The readings are 86398, 86399, 0 and 1. The wait ends three steps after the start, just as
    // it does by day, although 1 is smaller than the starting value.
    EXPECT_EQ(late.seen.back(), 1);
}

TEST(ProgressLaunch, DeleteTempFilesDeletesTheListInOrder) {
    std::vector<std::string> deleted;
    // Returning false for each path shows that a file that cannot be deleted, or is not there,
    // does not stop the rest of the list.
    DeleteTempFiles([&](const std::string& path) {
        deleted.push_back(path);
        return false;  // every failure is passed over
    });
    const std::vector<std::string> expected = {
        "C:\\temp\\zdata1.dsk",  "C:\\temp\\qov_u16.ex_", "C:\\temp\\qov_u32.ex_", "C:\\temp\\qovlst.dat",
        "C:\\temp\\qov0.bmp",    "C:\\temp\\qov1.bmp",    "C:\\temp\\qov2.bmp",    "C:\\temp\\qov3.bmp",
        "C:\\temp\\qov4.bmp",    "C:\\temp\\qov5.bmp",    "C:\\temp\\qov6.bmp",    "C:\\temp\\qov7.bmp",
        "C:\\temp\\qov8.bmp",    "C:\\temp\\qov9.bmp",    "C:\\temp\\qov10.bmp",   "C:\\temp\\qov11.bmp",
        "C:\\temp\\qov12.bmp",   "C:\\temp\\qov.mid",     "C:\\temp\\qov.wav",     "C:\\temp\\qov.avi",
        "C:\\temp\\qov.txt",     "C:\\temp\\qov.reg",     "C:\\temp\\setup.inf",   "C:\\temp\\qov_s16.exe",
        "C:\\temp\\qov_s32.exe", "C:\\temp\\qov_uxx.ex_", "C:\\temp\\qov_x32.ex_",
    };
    EXPECT_EQ(deleted, expected);
}

}  // namespace
}  // namespace presetup
