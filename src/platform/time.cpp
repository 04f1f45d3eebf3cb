/*
 * Converts wall-clock time between seconds since 1970, SYSTEMTIME fields, FILETIME ticks and the
 * automation date. Calendar work goes through a day number counted from 1970-01-01: daysFromCivil
 * makes it from a date and civilFromDays turns it back. The current time comes from wallClockNow,
 * which reads the host's clock or, when setFixedWallClock has set one, the fixed clock kept in two
 * atomics. Local time is made by adding the host's zone offset to the seconds and splitting the
 * sum as if it were UTC.
 */
#include "platform/time.h"

#include <sys/time.h>

#include <atomic>
#include <ctime>

#include "platform/clock.h"

namespace {

constexpr int64_t ticksPerSecond = 10000000;
constexpr int64_t secondsFrom1601To1970 = 11644473600LL;

// 0 stands for "no fixed clock", so the first second of 1970 itself cannot be fixed.
std::atomic<int64_t> fixedSeconds{0};
std::atomic<DWORD> fixedTickBase{0};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end. 1970-01-01 becomes year
    // 369 of era 4, day 306 of that year and day 135080 of the era; 4 * 146097 + 135080 - 719468
    // gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, built on the same eras of 400 years (146097 days) and the same
// March start; the two must change together.
void civilFromDays(int64_t z, int* year, unsigned* month, unsigned* day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(y + (*month <= 2));
}

bool validSystemTime(const SYSTEMTIME& t) {
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every moment up to the end of 30827 stays below 2^63 ticks, the limit FileTimeToSystemTime
    // accepts. wDayOfWeek is not checked.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) return false;
    if (t.wDay < 1 || t.wDay > monthDays[t.wMonth - 1]) return false;
    bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    if (t.wMonth == 2 && t.wDay == 29 && !leap) return false;
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Seconds and milliseconds since 1970 (UTC) of the wall clock now.
void wallClockNow(int64_t* seconds, int* millis) {
    int64_t fixed = fixedSeconds.load();
    if (fixed != 0) {
        // The unsigned difference stays right when the tick count wraps around between the two
        // readings.
        DWORD elapsed = GetTickCount() - fixedTickBase.load();
        *seconds = fixed + elapsed / 1000;
        *millis = static_cast<int>(elapsed % 1000);
        return;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *seconds = ts.tv_sec;
    *millis = static_cast<int>(ts.tv_nsec / 1000000);
}

void systemTimeFromUnix(int64_t seconds, int millis, SYSTEMTIME* out) {
    // Rounds down, also before 1970, so that rest is never negative: -1 second gives day -1 and
    // rest 86399, which is 23:59:59 on 1969-12-31.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int year;
    unsigned month, day;
    civilFromDays(days, &year, &month, &day);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(day);
    // Sunday is 0. Adding 11 (4 for Thursday plus 7) keeps the sum positive for negative days: day
    // -1 gives 10 % 7 = 3, a Wednesday.
    out->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    out->wHour = static_cast<WORD>(rest / 3600);
    out->wMinute = static_cast<WORD>(rest / 60 % 60);
    out->wSecond = static_cast<WORD>(rest % 60);
    out->wMilliseconds = static_cast<WORD>(millis);
}

// Seconds to add to UTC for local time at that moment, daylight saving included; 0 when the host
// cannot convert the time.
int64_t localOffsetSeconds(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

} // namespace

void setFixedWallClock(int64_t unixSeconds) {
    // The base goes in first: wallClockNow reads the seconds first, so once it sees the new
    // seconds the matching base is already there.
    fixedTickBase.store(GetTickCount());
    fixedSeconds.store(unixSeconds);
}

void GetSystemTime(SYSTEMTIME* time) {
    if (time == nullptr) return;
    int64_t seconds;
    int millis;
    wallClockNow(&seconds, &millis);
    systemTimeFromUnix(seconds, millis, time);
}

void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr) return;
    int64_t seconds;
    int millis;
    wallClockNow(&seconds, &millis);
    systemTimeFromUnix(seconds + localOffsetSeconds(seconds), millis, time);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
    if (time == nullptr || fileTime == nullptr || !validSystemTime(*time)) return FALSE;
    int64_t days = daysFromCivil(time->wYear, time->wMonth, time->wDay);
    int64_t seconds = days * 86400 + time->wHour * 3600 + time->wMinute * 60 + time->wSecond;
    // A tick is 100 ns, so a second is 10000000 of them and a millisecond 10000. 1970-01-01 00:00
    // becomes 116444736000000000.
    uint64_t ticks = static_cast<uint64_t>(seconds + secondsFrom1601To1970) * ticksPerSecond +
                     static_cast<uint64_t>(time->wMilliseconds) * 10000;
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
    if (fileTime == nullptr || time == nullptr) return FALSE;
    uint64_t ticks =
        (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (ticks >= 0x8000000000000000ULL) return FALSE;
    int64_t seconds = static_cast<int64_t>(ticks / ticksPerSecond) - secondsFrom1601To1970;
    // What is left below a millisecond is dropped: 15009999 ticks are 1 second and 500 ms.
    int millis = static_cast<int>((ticks % ticksPerSecond) / 10000);
    systemTimeFromUnix(seconds, millis, time);
    return TRUE;
}

// direction 1 goes from UTC to local time, -1 back. The input is read in full before out is
// written, so both may be the same object.
static BOOL shiftFileTime(const FILETIME* in, FILETIME* out, int direction) {
    if (in == nullptr || out == nullptr) return FALSE;
    uint64_t ticks = (static_cast<uint64_t>(in->dwHighDateTime) << 32) | in->dwLowDateTime;
    int64_t seconds = static_cast<int64_t>(ticks / ticksPerSecond) - secondsFrom1601To1970;
    int64_t offset = localOffsetSeconds(seconds);
    // The zone rules are looked up by UTC, but here the input is local time. The first offset
    // gives an approximate UTC moment, and the offset valid at that moment is the one used.
    if (direction < 0) offset = localOffsetSeconds(seconds - offset);
    int64_t shifted = static_cast<int64_t>(ticks) + direction * offset * ticksPerSecond;
    // Happens for moments that the shift moves before 1601, such as tick 0 in a zone behind UTC;
    // out is left as it was.
    if (shifted < 0) return FALSE;
    out->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(shifted));
    out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(shifted) >> 32);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    return shiftFileTime(utc, local, 1);
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    return shiftFileTime(local, utc, -1);
}

INT SystemTimeToVariantTime(const SYSTEMTIME* time, double* variantTime) {
    if (time == nullptr || variantTime == nullptr) return FALSE;
    if (time->wYear < 100 || time->wYear > 9999 || time->wMonth < 1 || time->wMonth > 12 ||
        time->wDay < 1 || time->wDay > 31 || time->wHour > 23 || time->wMinute > 59 ||
        time->wSecond > 59) {
        return FALSE;
    }
    // Day 0 is 1899-12-30; the fraction is the time of day. Before day 0 the sign covers the
    // day only, as the automation date has it.
    int64_t days =
        daysFromCivil(time->wYear, time->wMonth, time->wDay) - daysFromCivil(1899, 12, 30);
    // Noon on 1900-01-01 is day 2 and gives 2.5; 06:00 on 1899-12-29 is day -1 and gives -1.25.
    double fraction = (time->wHour * 3600.0 + time->wMinute * 60.0 + time->wSecond) / 86400.0;
    *variantTime =
        days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return TRUE;
}
