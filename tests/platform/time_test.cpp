/*
 * Converts calendar times to file times, variant times and local times and checks the numbers
 * against known values or by converting back.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

TEST(TimeConversions, SystemTimeFileTimeRoundTrip) {
    struct Case {
        SYSTEMTIME time;
        // Counts 100-nanosecond steps from 1601-01-01, so the 1970 row is 11644473600 seconds
        // times 10000000.
        uint64_t ticks;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2008, 2, 5, 29, 13, 45, 30, 250}, 128487663302500000ULL},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
        EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ticks);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
    }
    // 2007 is no leap year, so February 29 must fail, while the 2008 row above takes it.
    SYSTEMTIME bad = {2007, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(TimeConversions, VariantTimeHasWholeSeconds) {
    struct Case {
        SYSTEMTIME time;
        // Days from 1899-12-30, with the time of day as the fraction. Before that date the
        // fraction still counts away from zero: 06:00 on the 29th is -1.25, not -0.75.
        // Milliseconds are dropped, so 1.999 seconds count as 1.
        double expected;
    } cases[] = {
        {{1899, 12, 0, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 0, 1, 12, 0, 0, 0}, 2.5},
        {{1899, 12, 0, 29, 6, 0, 0, 0}, -1.25},
        {{2000, 1, 0, 1, 0, 0, 1, 999}, 36526.0 + 1.0 / 86400.0},
    };
    for (const Case& c : cases) {
        double v = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &v));
        EXPECT_DOUBLE_EQ(v, c.expected);
    }
}

TEST(TimeConversions, FixedWallClockMovesWithTheTickCount) {
    setFixedWallClock(1700000000); // 2023-11-14 22:13:20 UTC
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wYear, 2023);
    EXPECT_EQ(utc.wMonth, 11);
    EXPECT_EQ(utc.wDay, 14);
    EXPECT_EQ(utc.wHour, 22);
    // Seconds are left out: from :20 a running clock has 40 seconds before the minute changes.
    EXPECT_EQ(utc.wMinute, 13);
    FILETIME ft, local;
    SystemTimeToFileTime(&utc, &ft);
    // The local value depends on the time zone, so only the way back is compared.
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    FILETIME back;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(back.dwLowDateTime, ft.dwLowDateTime);
    setFixedWallClock(0);
}
