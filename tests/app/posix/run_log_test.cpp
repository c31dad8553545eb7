// The run's log file: lines appended to a regular file, and anything else refused at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>

#include "app/run_log.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

TEST(RunLog, AppendsToAFileAndRefusesAFifoWithoutWaiting) {
    test::TempDir tmp;
    const std::string file = tmp.File("run.log");
    {
        TRunLog log(file);
        ASSERT_TRUE(log.IsOpen());
        log.Line("first");
    }
    TRunLog(file).Line("second");
    const std::string text = test::Slurp(file);
    EXPECT_NE(text.find(" first\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" second\n"), std::string::npos) << text;

    // A FIFO nobody reads: the log is refused at once, and the run goes on without it.
    const std::string fifo = tmp.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto opened = std::async(std::launch::async, [&] { return std::make_unique<TRunLog>(fifo); });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the waiting open go
        opened.wait();
        close(reader);
        FAIL() << "the log waited for a reader";
    }
    EXPECT_FALSE(opened.get()->IsOpen());
    EXPECT_FALSE(TRunLog("/dev/null").IsOpen());
}

}  // namespace
}  // namespace presetup
