// DOS date/time <-> host time. DOS times carry no zone: they are local times, so both
// directions go through the C library's local-time rules (TZ).
#include <algorithm>
#include <ctime>

#include "platform/file_services.h"

namespace presetup {

namespace {

bool LocalTime(time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr uint32_t kEarliest = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t kLatest = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

} // namespace

int64_t DosDateTimeToUnix(uint32_t dosDateTime) {
    const int sec = static_cast<int>(dosDateTime & 0x1F) * 2;
    const int min = static_cast<int>((dosDateTime >> 5) & 0x3F);
    const int hour = static_cast<int>((dosDateTime >> 11) & 0x1F);
    const int day = static_cast<int>((dosDateTime >> 16) & 0x1F);
    const int month = static_cast<int>((dosDateTime >> 21) & 0x0F);
    const int year = 1980 + static_cast<int>(dosDateTime >> 25);
    // mktime would quietly roll "February 31" into March; such a field names no time.
    if (sec > 58 || min > 59 || hour > 23 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return -1;
    std::tm tm{};
    tm.tm_sec = sec;
    tm.tm_min = min;
    tm.tm_hour = hour;
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_isdst = -1;  // let the zone rules decide whether summer time applies
    const time_t t = std::mktime(&tm);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

uint32_t UnixToDosDateTime(int64_t unixTime) {
    std::tm tm{};
    if (!LocalTime(static_cast<time_t>(unixTime), tm)) return kEarliest;
    const int year = tm.tm_year + 1900;
    if (year < 1980) return kEarliest;
    if (year > 1980 + 127) return kLatest;
    // Odd seconds are dropped: the format keeps two-second steps.
    return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
           (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
           (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

int32_t SecondsOfDay() {
    std::tm tm{};
    if (!LocalTime(std::time(nullptr), tm)) return 0;
    // A leap second (tm_sec 60) still belongs to the same day.
    return std::min(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 86399);
}

} // namespace presetup
