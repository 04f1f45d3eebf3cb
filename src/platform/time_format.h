// Time formatting: GetTimeFormatW with the phone's picture strings.
#pragma once

#include "platform/types.h"

using LCID = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

constexpr DWORD TIME_NOMINUTESORSECONDS = 0x1;
constexpr DWORD TIME_NOSECONDS = 0x2;
constexpr DWORD TIME_NOTIMEMARKER = 0x4;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x8;

// Formats time (null: the current local time) by the picture string format, or by the
// phone's default "h:mm:ss tt" when format is null, where the flags then drop the seconds,
// the minutes or the AM/PM marker with the separator in front of each. Pictures: h and hh
// (12-hour), H and HH (24-hour), m, mm, s, ss, t (A or P), tt (AM or PM); text in single
// quotes is copied as it is ('' gives one quote); every other character is copied.
// Answers the characters written with the terminator; with chars 0 the room needed and
// nothing written. 0 on failure: ERROR_INSUFFICIENT_BUFFER when out is too small,
// ERROR_INVALID_PARAMETER for a time out of range, a null out with room, or an unclosed quote.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                   int chars);
