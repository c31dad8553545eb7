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

}  // namespace

bool UnpackDosDateTime(uint32_t dosDateTime, TDosTimeFields& f) {
    f.Second = static_cast<int>(dosDateTime & 0x1F) * 2;
    f.Minute = static_cast<int>((dosDateTime >> 5) & 0x3F);
    f.Hour = static_cast<int>((dosDateTime >> 11) & 0x1F);
    f.Day = static_cast<int>((dosDateTime >> 16) & 0x1F);
    f.Month = static_cast<int>((dosDateTime >> 21) & 0x0F);
    f.Year = 1980 + static_cast<int>(dosDateTime >> 25);
    // The host's calendar functions would quietly roll "February 31" into March; such a field
    // names no time.
    return f.Second <= 58 && f.Minute <= 59 && f.Hour <= 23 && f.Month >= 1 && f.Month <= 12 && f.Day >= 1 &&
           f.Day <= DaysInMonth(f.Year, f.Month);
}

uint32_t PackDosDateTime(const TDosTimeFields& f) {
    if (f.Year < 1980) return kEarliest;
    if (f.Year > 1980 + 127) return kLatest;
    // Odd seconds are dropped: the format keeps two-second steps.
    return (static_cast<uint32_t>(f.Year - 1980) << 25) | (static_cast<uint32_t>(f.Month) << 21) |
           (static_cast<uint32_t>(f.Day) << 16) | (static_cast<uint32_t>(f.Hour) << 11) |
           (static_cast<uint32_t>(f.Minute) << 5) | static_cast<uint32_t>(f.Second / 2);
}

int64_t DosDateTimeToUnix(uint32_t dosDateTime) {
    TDosTimeFields f;
    if (!UnpackDosDateTime(dosDateTime, f)) return -1;
    std::tm tm{};
    tm.tm_sec = f.Second;
    tm.tm_min = f.Minute;
    tm.tm_hour = f.Hour;
    tm.tm_mday = f.Day;
    tm.tm_mon = f.Month - 1;
    tm.tm_year = f.Year - 1900;
    tm.tm_isdst = -1;  // let the zone rules decide whether summer time applies
    const time_t t = std::mktime(&tm);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

uint32_t UnixToDosDateTime(int64_t unixTime) {
    std::tm tm{};
    if (!LocalTime(static_cast<time_t>(unixTime), tm)) return kEarliest;
    TDosTimeFields f;
    f.Year = tm.tm_year + 1900;
    f.Month = tm.tm_mon + 1;
    f.Day = tm.tm_mday;
    f.Hour = tm.tm_hour;
    f.Minute = tm.tm_min;
    f.Second = std::min(tm.tm_sec, 59);  // a leap second stays in its minute
    return PackDosDateTime(f);
}

int32_t SecondsOfDay() {
    std::tm tm{};
    if (!LocalTime(std::time(nullptr), tm)) return 0;
    // A leap second (tm_sec 60) still belongs to the same day.
    return std::min(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 86399);
}

}  // namespace presetup
