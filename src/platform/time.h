// Wall-clock time and its conversions: SYSTEMTIME, FILETIME (100 ns units since 1601) and the
// OLE automation date (days since 30 December 1899).
#pragma once

#include "platform/types.h"

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);
// UTC to local time and back, with the host's time zone rules for that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// Whole seconds: the milliseconds are ignored, as the system does.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, double* variantTime);

// Makes GetLocalTime and GetSystemTime answer a fixed moment (seconds since 1970, UTC) that
// then moves with GetTickCount, so scripted runs see the same clock every time. 0 ends it.
void setFixedWallClock(int64_t unixSeconds);
