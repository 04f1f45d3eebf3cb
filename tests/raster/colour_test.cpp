#include "raster/colour.h"

#include <gtest/gtest.h>

#include <random>

namespace {
struct Channels {
    int r, g, b;
};

Channels channelsOf(uint16_t c) {
    return {c >> 11, (c >> 5) & 63, c & 31};
}

uint16_t fromChannels(int r, int g, int b) {
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Floor division, also for negative numerators.
int floorDiv32(int v) {
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}

// Each channel on its own: d + (s - d) x level / 32, rounded down.
uint16_t channelMix(uint16_t s, uint16_t d, int level) {
    Channels cs = channelsOf(s), cd = channelsOf(d);
    return fromChannels(cd.r + floorDiv32((cs.r - cd.r) * level),
                        cd.g + floorDiv32((cs.g - cd.g) * level),
                        cd.b + floorDiv32((cs.b - cd.b) * level));
}

uint16_t channelScale(uint16_t c, int level) {
    Channels cc = channelsOf(c);
    return fromChannels(cc.r * level / 32, cc.g * level / 32, cc.b * level / 32);
}
} // namespace

TEST(Colour, Rgb565DropsTheLowBitsOfEachChannel) {
    EXPECT_EQ(rgb565(255, 255, 255), 0xFFFF);
    EXPECT_EQ(rgb565(0, 0, 0), 0x0000);
    EXPECT_EQ(rgb565(255, 0, 0), 0xF800);
    EXPECT_EQ(rgb565(0, 255, 0), 0x07E0);
    EXPECT_EQ(rgb565(0, 0, 255), 0x001F);
    // No rounding: 7 of red, 3 of green and 7 of blue are all below one step.
    EXPECT_EQ(rgb565(7, 3, 7), 0x0000);
    EXPECT_EQ(rgb565(8, 4, 8), (1 << 11) | (1 << 5) | 1);
}

TEST(Colour, SpreadAndFoldAreInverse) {
    EXPECT_EQ(spreadColour(0xFFFF), 0x07E0F81Fu);
    EXPECT_EQ(spreadColour(0x07E0), 0x07E00000u);
    for (uint32_t c = 0; c <= 0xFFFF; ++c) ASSERT_EQ(foldColour(spreadColour(c)), c);
}

TEST(Colour, MixAndScaleGiveTheDocumentedValues) {
    Channels half = channelsOf(mixColour(0xFFFF, 0x0000, 16));
    EXPECT_EQ(half.r, 15);
    EXPECT_EQ(half.g, 31);
    EXPECT_EQ(half.b, 15);
    Channels dim = channelsOf(scaleColour(0xFFFF, 31));
    EXPECT_EQ(dim.r, 30);
    EXPECT_EQ(dim.g, 61);
    EXPECT_EQ(dim.b, 30);
    EXPECT_EQ(scaleColour(0xFFFF, 32), 0xFFFF);
    EXPECT_EQ(scaleColour(0xFFFF, 0), 0x0000);
}

// The one-multiplication form must be exactly the per-channel mix for every level, including
// channels that fall (where the spread difference wraps below zero).
TEST(Colour, MixAndScaleEqualThePerChannelArithmetic) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> colour(0, 0xFFFF);
    for (int i = 0; i < 20000; ++i) {
        const uint16_t s = static_cast<uint16_t>(colour(random));
        const uint16_t d = static_cast<uint16_t>(colour(random));
        ASSERT_EQ(mixColour(s, d, 32), s);
        ASSERT_EQ(mixColour(s, d, 0), d);
        for (int level = 1; level < 32; ++level) {
            ASSERT_EQ(mixColour(s, d, level), channelMix(s, d, level))
                << std::hex << s << " over " << d << " at " << std::dec << level;
            ASSERT_EQ(scaleColour(s, level), channelScale(s, level));
        }
    }
}
