// Allocation failures at every allocation of an expansion: each run must end with the
// run time's out-of-memory error (std::bad_alloc, or EOutOfMemory from the codec driver), or
// complete with every file whole; never a success that lost a file. The sanitizer build checks
// that nothing leaks on any of these ways out.
//
// This program's operator new counts down while a test arms it and fails at zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "archive/arkive.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace {
thread_local long allocationsBeforeFailure = -1;  // -1: never fail
}

// All out of line, so that the compiler never sees malloc() and free() meet new and delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace presetup {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(OutOfMemory, EveryAllocationOfAnExpansionMayFail) {
    const std::vector<test::Member> members{
        {"a.txt", corpus::Make(corpus::Kind::Text, 9000), kMethodLZH},
        {"sub\\b.c", corpus::Make(corpus::Kind::Source, 9000), kMethodLH5},
        {"c.dat", Bytes(300, 7), kMethodRLE},
        {"d.bin", Bytes{1, 2, 3}, kMethodNON},
    };
    const Bytes archive = test::WrittenArchive(members);

    bool completed = false;
    for (long k = 0; !completed && k < 100000; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " fails");
        test::TempDrives drives;
        TArkive c;
        c.SetTargetPath("C:\\out\\");
        c.MakeDirectories = true;
        TMemoryStream stream(archive);
        bool outOfMemory = false;
        allocationsBeforeFailure = k;
        try {
            c.ExpandFromStream(stream, nullptr);
            completed = true;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const EOutOfMemory& e) {
            outOfMemory = true;
            EXPECT_STREQ(e.what(), "Out of memory");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not an out-of-memory error: " << e.what();
        }
        allocationsBeforeFailure = -1;
        ASSERT_TRUE(completed || outOfMemory);
        if (completed) {
            for (const test::Member& m : members)
                EXPECT_EQ(test::ReadFileBytes(drives.Host("C:\\out\\" + m.name)), m.data) << m.name;
        }
    }
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace presetup
