#include "platform/wide_string.h"

#include <gtest/gtest.h>

TEST(WideFormat, Basic) {
    char16_t buf[64];
    EXPECT_EQ(formatWide(buf, 64, u"%02d:%s", 5, u"x"), 4);
    EXPECT_EQ(std::u16string(buf), u"05:x");
}
