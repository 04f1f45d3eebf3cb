/*
 * Pins the results of the UTF-16 text helpers with literal expected values. Formatting is tried in
 * a form that returns a string and in one that fills a buffer of given size and returns a length
 * or -1. Conversion, caseless comparison and bounded copying follow. The tests share no state, so
 * their order is free.
 */
#include "platform/wide_string.h"

#include <string>

#include <gtest/gtest.h>

TEST(WideFormat, Conversions) {
    EXPECT_EQ(formatWideString(u"%02d:%02d:%02d", 7, 5, 59), u"07:05:59");
    EXPECT_EQ(formatWideString(u"%s\\%s", u"\\Temp", u"a.jpg"), u"\\Temp\\a.jpg");
    EXPECT_EQ(formatWideString(u"GSensor %0x %d", 0xAB, -3), u"GSensor ab -3");
    EXPECT_EQ(formatWideString(u"%x %X %#x %08X", 255u, 255u, 255u, 0xBEEFu),
              u"ff FF 0xff 0000BEEF");
    EXPECT_EQ(formatWideString(u"%5d|%-5d|%+d|%u", 42, 42, 42, 4000000000u),
              u"   42|42   |+42|4000000000");
    EXPECT_EQ(formatWideString(u"%.3s|%5s|%-4s|", u"abcdef", u"ab", u"x"), u"abc|   ab|x   |");
    EXPECT_EQ(formatWideString(u"%c%c %% %S", u'\u00e9', u'A', "narrow"), u"\u00e9A % narrow");
    EXPECT_EQ(formatWideString(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
    EXPECT_EQ(formatWideString(u"%d%", 1), u"1%");
    EXPECT_EQ(formatWideString(u"%ld %lld", 2147483647L, -9000000000LL), u"2147483647 -9000000000");
    EXPECT_EQ(formatWideString(u"%d", -2147483647 - 1), u"-2147483648");
}

TEST(WideFormat, BoundedOutputIsCutAndTerminated) {
    char16_t buf[8];
    // A marker beyond the 6 units passed below; it must survive the cut.
    buf[7] = u'!';
    // The size counts the terminator: 6 units hold "abcde" and a zero.
    EXPECT_EQ(formatWide(buf, 6, u"%s", u"abcdefgh"), -1);
    EXPECT_EQ(std::u16string(buf), u"abcde");
    EXPECT_EQ(buf[7], u'!');
    EXPECT_EQ(formatWide(buf, 6, u"%d", 12345), 5);
    EXPECT_EQ(std::u16string(buf), u"12345");
    EXPECT_EQ(formatWide(buf, 6, u"%d", 123456), -1);
    EXPECT_EQ(formatWide(buf, 1, u"x"), -1);
    EXPECT_EQ(buf[0], 0);
}

TEST(WideStrings, Utf8RoundTripAndBadInput) {
    std::u16string wide = u"Caf\u00e9 \u65e5\u672c \U0001F600";
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(wide)), wide);
    EXPECT_EQ(utf8ToUtf16("a\xff"
                          "b"),
              u"a\uFFFDb");
    // A three-byte sequence lacking its last byte: each byte present becomes its own U+FFFD.
    EXPECT_EQ(utf8ToUtf16("\xe6\x97"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf8ToUtf16("\xc0\x80"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

TEST(WideStrings, CaseFoldingAndBoundedCopies) {
    EXPECT_TRUE(wideEqualsNoCase(u"\\My Pictures\\\u00c9t\u00e9", u"\\MY PICTURES\\\u00e9T\u00c9"));
    EXPECT_TRUE(wideEqualsNoCase(u"\u0416\u0437", u"\u0436\u0417"));
    EXPECT_FALSE(wideEqualsNoCase(u"a", u"ab"));
    EXPECT_LT(wideCompareNoCase(u"apple", u"Banana"), 0);
    EXPECT_EQ(wideCompareNoCase(u"ABC", u"abc"), 0);

    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // "abcd" needs five units with its terminator. A copy that does not fit leaves an empty
    // string, while a failed append keeps the old text.
    EXPECT_FALSE(wideCopy(small, 4, u"abcd"));
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(wideCopy(small, 4, u"abc"));
    EXPECT_FALSE(wideAppend(small, 4, u"d"));
    EXPECT_EQ(std::u16string(small), u"abc");
}
