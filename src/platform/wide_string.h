// UTF-16 strings as the program holds them, their conversions to the host's UTF-8, and the
// wide printf-style formatting the program's texts and log lines use.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Conversions at the host boundary. Invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
std::string utf16ToUtf8(const char16_t* text); // null gives ""

// Length of a terminated wide string (0 for null).
size_t wideLength(const char16_t* text);

// Copies src into dst, which holds capacity characters including the terminator. Answers
// false (and leaves dst empty) when src does not fit; never writes past dst.
bool wideCopy(char16_t* dst, size_t capacity, std::u16string_view src);
// Appends src to the terminated string in dst under the same rule (dst unchanged on false).
bool wideAppend(char16_t* dst, size_t capacity, std::u16string_view src);

// Simple case folding used for file and registry names: ASCII, Latin-1, Greek and Cyrillic.
char16_t wideToUpper(char16_t c);
char16_t wideToLower(char16_t c);
bool wideEqualsNoCase(std::u16string_view a, std::u16string_view b);
int wideCompareNoCase(std::u16string_view a, std::u16string_view b);
// Same ordering as wideCompareNoCase for terminated strings (nulls as empty).
int wideCompareNoCase(const char16_t* a, const char16_t* b);
std::u16string wideUpper(std::u16string_view text);

// printf-style formatting into dst (capacity characters including the terminator), as the
// platform's vswprintf does it: %s takes a wide string (null prints "(null)"), %S a narrow
// one, %c a wide character, %d %i %u %x %X %o with the flags - 0 + space #, a width, a
// precision, * for either, and the l, ll, h, z length letters; %% prints a percent sign.
// Output that does not fit is cut at capacity - 1 characters and the result is -1; otherwise
// the result is the number of characters written. dst is always terminated (capacity > 0).
int formatWideV(char16_t* dst, size_t capacity, const char16_t* format, va_list args);
int formatWide(char16_t* dst, size_t capacity, const char16_t* format, ...);
// The same into a string, without a length limit.
std::u16string formatWideString(const char16_t* format, ...);
