/*
 * Checks the conversion between packed DOS date-times and Unix seconds, and the file dates built
 * on it, under fixed time zones. Dos packs the expected values, and ZoneGuard switches the zone
 * through TZ. The zone is state of the whole process, so a guard must be in place before any
 * conversion whose result depends on it, and its destructor restores the old zone even when an
 * assertion ends the test early.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

using test::TempDrives;
using test::WriteFile;

// Sets TZ for one test and puts the old zone back.
class ZoneGuard {
public:
    // had_ tells an unset TZ from an empty one. The old value is copied before Set, since setenv
    // may invalidate the pointer getenv returned.
    explicit ZoneGuard(const char* zone) : had_(std::getenv("TZ") != nullptr) {
        if (had_) old_ = std::getenv("TZ");
        Set(zone);
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // May be called repeatedly: old_ is left alone, so the destructor still returns to the zone
    // from before the guard. tzset makes the C library take up the changed variable.
    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool had_;
    std::string old_;
};

// Packs without checking. Years must lie in 1980 to 2107 to fit seven bits, and seconds are stored
// halved, so 22 becomes 11. Month 13, hour 24, minute 60 and second 60 still fit their fields,
// which lets the refusal test build them without disturbing a neighbour.
constexpr uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
    return (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21) |
           (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11) | (static_cast<uint32_t>(mi) << 5) |
           static_cast<uint32_t>(s / 2);
}

constexpr uint32_t kJuly2003 = Dos(2003, 7, 15, 13, 47, 22);

TEST(DosTime, ConversionFollowsTheLocalZoneAndItsSummerTime) {
    ZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
    struct Case {
        uint32_t dos;
        // 64 bits are needed: the last case, 4,354,837,198, exceeds even an unsigned 32-bit value.
        int64_t unix;
    } cases[] = {
        {Dos(2003, 7, 15, 13, 47, 22), 1058291242},  // summer: UTC-4
        {Dos(2003, 1, 15, 13, 47, 22), 1042656442},  // winter: UTC-5
        {Dos(1980, 1, 1, 0, 0, 0), 315550800},
        {Dos(2107, 12, 31, 23, 59, 58), 4354837198},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosDateTimeToUnix(c.dos), c.unix) << std::hex << c.dos;
        EXPECT_EQ(UnixToDosDateTime(c.unix), c.dos) << c.unix;
    }
    EXPECT_EQ(UnixToDosDateTime(1058291243), Dos(2003, 7, 15, 13, 47, 22));  // odd second dropped
    EXPECT_EQ(UnixToDosDateTime(0), Dos(1980, 1, 1, 0, 0, 0));               // before the format's range
    // 2^40 seconds is more than 34,000 years, far past the format's end, so the result stays at
    // the last time it can express.
    EXPECT_EQ(UnixToDosDateTime(int64_t{1} << 40), Dos(2107, 12, 31, 23, 59, 58));
}

TEST(DosTime, FieldsThatNameNoTimeAreRefused) {
    for (uint32_t bad :
         {Dos(2001, 2, 29, 0, 0, 0), Dos(2000, 13, 1, 0, 0, 0), Dos(2000, 0, 1, 0, 0, 0), Dos(2000, 1, 0, 0, 0, 0),
          Dos(2000, 1, 1, 24, 0, 0), Dos(2000, 1, 1, 0, 60, 0), Dos(2000, 1, 1, 0, 0, 60)})
        EXPECT_EQ(DosDateTimeToUnix(bad), -1) << std::hex << bad;
    EXPECT_NE(DosDateTimeToUnix(Dos(2000, 2, 29, 0, 0, 0)), -1);  // a leap day
}

TEST(DosTime, FileDatesAreLocalTime) {
    TempDrives drives;
    WriteFile("C:\\a.txt", "x");
    // With UTC as local time, the expected st_mtime is just the packed fields read as UTC.
    ZoneGuard zone("UTC0");
    ASSERT_TRUE(FileSetDate("C:\\a.txt", kJuly2003));
    struct stat st {};
    ASSERT_EQ(stat(drives.Host("C:\\a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1058276842);  // 2003-07-15 13:47:22 UTC
    EXPECT_EQ(FileGetDate("C:\\a.txt"), kJuly2003);
    zone.Set("BRT3");                                             // three hours behind UTC, no summer time
    // The file's time is unchanged; only the zone it is read in moved. Hours start at bit 11, and
    // 13 - 3 needs no borrow from the day.
    EXPECT_EQ(FileGetDate("C:\\a.txt"), kJuly2003 - (3u << 11));  // 10:47:22 there
    EXPECT_EQ(FileGetDate("C:\\none"), 0u);
    EXPECT_FALSE(FileSetDate("C:\\none", kJuly2003));
    EXPECT_FALSE(FileSetDate("C:\\a.txt", kJuly2003 & ~(0xFu << 21)));  // month 0
}

}  // namespace
}  // namespace presetup
