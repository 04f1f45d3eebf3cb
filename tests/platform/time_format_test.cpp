/*
 * Formats fixed times through GetTimeFormatW and compares the text, then checks the room rules and
 * the refusal of bad pictures, times and buffers.
 */
#include "platform/time_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace {

SYSTEMTIME at(WORD hour, WORD minute, WORD second) {
    return {2026, 12, 2, 22, hour, minute, second, 0};
}

// The returned count includes the terminator, so the loop stops one short. Narrowing to char suits
// ASCII output only; a failed call becomes a text that no case expects.
std::string format(const SYSTEMTIME& time, DWORD flags, const char16_t* picture) {
    char16_t out[64];
    int n = GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, flags, &time, picture, out, 64);
    if (n == 0) return "(failed)";
    std::string text;
    for (int i = 0; i + 1 < n; ++i) text += static_cast<char>(out[i]);
    return text;
}

} // namespace

TEST(TimeFormat, PicturesAndDefaultFormat) {
    // A null picture selects the default format, and there the flags drop parts or switch to 24
    // hours. In a picture, h runs on 12 hours, so 0 gives 12 and 23 gives 11; quoted text is
    // copied as is, and a doubled quote inside it stands for one.
    struct Case {
        SYSTEMTIME time;
        DWORD flags;
        const char16_t* picture;
        const char* expected;
    } cases[] = {
        {at(9, 5, 7), 0, u"h:m:s", "9:5:7"},
        {at(9, 5, 7), 0, u"hh:mm:ss", "09:05:07"},
        {at(21, 5, 7), 0, u"H:mm HH", "21:05 21"},
        {at(3, 40, 0), 0, u"HH:mm", "03:40"},
        {at(0, 0, 0), 0, u"h tt", "12 AM"},
        {at(12, 30, 0), 0, u"h:mm t", "12:30 P"},
        {at(23, 59, 59), 0, u"hh'h'mm", "11h59"},
        {at(10, 2, 0), 0, u"'it''s' H.mm", "it's 10.02"},
        {at(10, 2, 0), 0, u"[H]-mm", "[10]-02"},
        {at(14, 2, 9), 0, nullptr, "2:02:09 PM"},
        {at(14, 2, 9), TIME_NOSECONDS, nullptr, "2:02 PM"},
        {at(14, 2, 9), TIME_NOSECONDS | TIME_NOTIMEMARKER, nullptr, "2:02"},
        {at(0, 7, 9), TIME_NOSECONDS | TIME_NOTIMEMARKER, nullptr, "12:07"},
        {at(14, 2, 9), TIME_NOMINUTESORSECONDS, nullptr, "2 PM"},
        {at(14, 2, 9), TIME_FORCE24HOURFORMAT | TIME_NOSECONDS, nullptr, "14:02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.time, c.flags, c.picture), c.expected) << c.expected;
    }
}

TEST(TimeFormat, RoomAndBadInput) {
    SYSTEMTIME time = at(14, 2, 9);
    // A size of 0 asks for the room: five characters and the terminator make 6, which is why 5 is
    // refused below.
    EXPECT_EQ(GetTimeFormatW(0, 0, &time, u"HH:mm", nullptr, 0), 6) << "room asked for";
    char16_t out[6];
    EXPECT_EQ(GetTimeFormatW(0, 0, &time, u"HH:mm", out, 6), 6);
    EXPECT_EQ(std::u16string(out), u"14:02");
    SetLastError(0);
    EXPECT_EQ(GetTimeFormatW(0, 0, &time, u"HH:mm", out, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    const char16_t* badPictures[] = {u"HH 'open", u"'"};
    for (const char16_t* picture : badPictures) {
        SetLastError(0);
        EXPECT_EQ(GetTimeFormatW(0, 0, &time, picture, out, 6), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    SYSTEMTIME bad = at(24, 0, 0);
    EXPECT_EQ(GetTimeFormatW(0, 0, &bad, u"HH", out, 6), 0);
    // Size 0 is what permits a null buffer; with 6 it is refused.
    EXPECT_EQ(GetTimeFormatW(0, 0, &time, u"HH", nullptr, 6), 0);
}
