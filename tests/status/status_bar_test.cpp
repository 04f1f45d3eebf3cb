/*
 * Draws the top band into a test screen with drawTopBar and compares pixels with colours worked
 * out by mixColour. The inputs are globals: each test sets battery, signal, icon slots or texts,
 * draws, and then checks both the drawn areas and the band around them. The screen must be open
 * before computeLayout, and the icon strip must exist before the first draw. Drawing also changes
 * state, as it steps the fade and the charging pulse, so repeated draws are part of some tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "bar_screen.h"
#include "display/frame_buffer.h"
#include "raster/colour.h"
#include "status/phone_state.h"
#include "status/skin.h"

namespace {

// Each icon of the strip in its own colour over rows 1..15 (the battery outline only in its
// last row, so the fill inside it stays visible); everything else is the key.
uint16_t iconColour(int code) {
    // Codes 0 to 7 run from (60, 250, 160) to (228, 110, 160), so no channel overflows its byte
    // and a wrong icon shows as a wrong colour.
    return rgb565(static_cast<uint8_t>(60 + 24 * code), static_cast<uint8_t>(250 - 20 * code), 160);
}

// Builds the strip in memory, so these tests need no skin files. Filling it with the key first
// makes every pixel outside an icon transparent.
void makeIconStrip() {
    FrameBuffer none;
    systemIcons.create(none, 188, 16, 0, false);
    for (int i = 0; i < 188 * 16; ++i) systemIcons.pixels[i] = skinKey;
    for (int code = 0; code < systemIconCount; ++code) {
        for (int y = code == 0 ? 15 : 1; y < 16; ++y)
            for (int x = 0; x < systemIconWidth[code]; ++x)
                systemIcons.pixels[y * 188 + systemIconX[code] + x] = iconColour(code);
    }
}

class StatusBar : public ::testing::Test {
  protected:
    StatusBar() : screen(240, 320, 240, 320) {}
    // Fade 15 with the bars shown is the end of the fade, so it stays there from draw to draw and
    // band() remains the right colour to expect.
    void SetUp() override {
        ASSERT_TRUE(screen.opened());
        computeLayout();
        makeIconStrip();
        signalBrush.setColour(rgb565(230, 230, 230));
        topBarFade = 15;
        barsShown = true;
        batteryLevel = 101; // no fill unless a test sets one
    }
    // The band's colour over the screen at the current fade.
    uint16_t band() const { return mixColour(0, screenColour, 15); }
    // Opacity runs to 32: 28 lets some of the band through, while 32 and above give the plain
    // colour.
    uint16_t over(uint16_t colour, int alpha) const {
        return alpha >= 32 ? colour : mixColour(colour, band(), alpha);
    }
    BarScreen screen;
};

} // namespace

// The fill is 14 pixels long at 100, and the expected lengths agree with level * 14 / 100 rounded
// to nearest: 15 gives 2.1, so 2; 20 gives 2.8, so 3; 99 gives 13.86, so 14. It covers rows 5 to
// 10, and the rows just above and below must stay band.
TEST_F(StatusBar, BatteryFillLengthAndColour) {
    struct Case {
        int level;
        uint16_t brush;
        int pulse;
        int length;
    } cases[] = {
        {15, rgb565(230, 0, 0), 28, 2},     {20, rgb565(230, 0, 0), 28, 3},
        {21, rgb565(230, 230, 230), 28, 3}, {100, rgb565(0, 230, 20), 32, 14},
        {99, rgb565(0, 230, 20), 10, 14},   {0, rgb565(230, 230, 230), 28, 0},
        {50, rgb565(230, 230, 230), 40, 7}, // a pulse above 32 is full opacity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The band is mixed over what is already on the screen, so each row needs a fresh
        // background.
        screen.paint(screenColour);
        batteryLevel = static_cast<uint8_t>(c.level);
        batteryBrush.setColour(c.brush);
        chargePulse = static_cast<uint8_t>(c.pulse);
        // State 1 would step the pulse while drawing; 0 leaves the opacity at the value just set.
        chargeState = 0;
        drawTopBar();
        const int x = batteryFillX; // 221
        EXPECT_TRUE(screen.all(x, 5, x + c.length, 11, over(c.brush, c.pulse)));
        EXPECT_TRUE(screen.all(x + c.length, 5, 240, 11, band())) << "past the fill";
        EXPECT_TRUE(screen.all(x, 4, x + 14, 5, band()));
        EXPECT_TRUE(screen.all(x, 11, x + 14, 12, band()));
    }
    screen.paint(screenColour);
    batteryLevel = 101;
    chargePulse = 32;
    drawTopBar();
    EXPECT_TRUE(screen.all(200, 0, 240, 15, band())) << "above 100: no fill at all";
}

// In state 1 each draw adds one to the pulse, and after 45 it restarts at 3. Since 32 and above
// draw as fully opaque, the last 14 values of a cycle look the same.
TEST_F(StatusBar, ChargingPulsesUntilFull) {
    batteryLevel = 99;
    chargeState = 1;
    chargePulse = 44;
    drawTopBar();
    EXPECT_EQ(chargePulse, 45);
    drawTopBar();
    EXPECT_EQ(chargePulse, 3) << "past 45 the pulse starts again";
    chargeState = 2;
    chargePulse = 32;
    drawTopBar();
    EXPECT_EQ(chargePulse, 32) << "full: steady";
}

// Position 21 means there is an operator name, and 1 means a message stands in its place. Bar i is
// 2i + 3 high, 3 wide, and ends above row 13; places up to five without a bar get a stub one row
// high.
TEST_F(StatusBar, SignalBarsAndStubsOnlyWithAnOperator) {
    const uint16_t bar = over(rgb565(230, 230, 230), 28);
    operatorX = 21;
    signalBars = 3;
    drawTopBar();
    // Bars of heights 3, 5, 7 at x 0, 4, 8; stubs at 12 and 16.
    const int heights[] = {3, 5, 7, 1, 1};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(screen.all(4 * i, 13 - heights[i], 4 * i + 3, 13, bar));
        EXPECT_TRUE(screen.all(4 * i, 0, 4 * i + 3, 13 - heights[i], band()));
        EXPECT_TRUE(screen.all(4 * i + 3, 0, 4 * i + 4, 16, band())) << "gap";
    }

    screen.paint(screenColour);
    signalBars = 7; // more than five: the pattern goes on
    drawTopBar();
    // Bar 5 is 2 * 5 + 3 = 13 high and just fills rows 0 to 12; bar 6 would be 15, so the screen's
    // top edge cuts it.
    EXPECT_TRUE(screen.all(20, 0, 23, 13, bar));
    EXPECT_TRUE(screen.all(24, 0, 27, 13, bar));

    screen.paint(screenColour);
    // The signal is still 3, so it is the position alone that removes both bars and stubs.
    operatorX = 1;
    signalBars = 3;
    drawTopBar();
    EXPECT_TRUE(screen.all(0, 0, 24, 16, band()));
}

// Slots holding 0 take no room, and icons stand two pixels apart. Code 2, 20 wide, starts at 199;
// code 5, 22 wide, at 199 - 2 - 22 = 175; code 7, 18 wide, at 175 - 2 - 18 = 155.
TEST_F(StatusBar, StatusIconsRightToLeftFromTheBattery) {
    const uint8_t slots[] = {2, 0, 5, 0, 7};
    std::copy(std::begin(slots), std::end(slots), statusIconSlots);
    drawTopBar();
    auto iconAt = [&](int x, int code) {
        SCOPED_TRACE(code);
        const uint16_t c = over(iconColour(code), 28);
        EXPECT_TRUE(screen.all(x, 1, x + systemIconWidth[code], 15,
                               c)); // row 15 of the last column lies on the battery outline
        EXPECT_EQ(screen.at(x - 1, 5), band());
        EXPECT_NE(screen.at(x + systemIconWidth[code], 5), c);
    };
    iconAt(199, 2);
    iconAt(175, 5);
    iconAt(155, 7);
    EXPECT_EQ(screen.at(219, 15), over(iconColour(0), 28)) << "battery outline at W - 22";
    EXPECT_EQ(screen.at(239, 15), over(iconColour(0), 28));
    EXPECT_EQ(screen.at(154, 5), band());
}

// The fade moves by 5 per draw and stops at 0 and 15.
TEST_F(StatusBar, BandFollowsTheBarsInThreeSteps) {
    topBarFade = 0;
    barsShown = false;
    drawTopBar();
    EXPECT_TRUE(screen.all(0, 0, 240, 16, screenColour)) << "hidden and faded: nothing drawn";
    barsShown = true;
    std::vector<int> fades;
    for (int i = 0; i < 4; ++i) {
        drawTopBar();
        fades.push_back(topBarFade);
    }
    barsShown = false;
    for (int i = 0; i < 4; ++i) {
        drawTopBar();
        fades.push_back(topBarFade);
    }
    EXPECT_EQ(fades, (std::vector<int>{5, 10, 15, 15, 10, 5, 0, 0}));

    screen.paint(screenColour);
    // The draw uses the fade it finds and steps it afterwards, so the pixels show 10 although the
    // bars are coming in.
    topBarFade = 10;
    barsShown = true;
    drawTopBar();
    EXPECT_EQ(screen.at(120, 0), mixColour(0, screenColour, 10));
    EXPECT_EQ(screen.at(120, 15), mixColour(0, screenColour, 10));
    EXPECT_EQ(screen.at(120, 16), screenColour) << "16 rows";
}

// The texts are copied at full colour, not mixed with the band. The operator picture covers
// columns 21 to 60; its check starts at 22 because the key pixel is in the first column. Two
// different whites keep the pictures apart.
TEST_F(StatusBar, ClockAndOperatorTextsAreKeyed) {
    solidPicture(clockImage, 30, 12, 0xFFFF);
    solidPicture(operatorImage, 40, 12, 0xFFDF);
    operatorX = 21;
    drawTopBar();
    EXPECT_TRUE(screen.all(105 + 1, 1, 135, 13, 0xFFFF)) << "centred: 120 - 15";
    EXPECT_EQ(screen.at(105, 1), band()) << "the key pixel drops out";
    EXPECT_EQ(screen.at(104, 5), band());
    EXPECT_EQ(screen.at(135, 5), band());
    EXPECT_TRUE(screen.all(22, 1, 61, 13, 0xFFDF));
}

// Pixel doubling: every skin pixel a 2 x 2 block, the texts at doubled positions.
TEST(StatusBarDoubled, PlacedAtTheDoubledPositions) {
    // The fixture's screen is not doubled, so this test makes its own and repeats the set-up.
    BarScreen screen(480, 640, 240, 320);
    ASSERT_TRUE(screen.opened());
    ASSERT_TRUE(pixelDoubling);
    computeLayout();
    makeIconStrip();
    signalBrush.setColour(rgb565(230, 230, 230));
    topBarFade = 15;
    barsShown = true;
    operatorX = 21;
    signalBars = 2;
    batteryLevel = 100;
    batteryBrush.setColour(rgb565(0, 230, 20));
    chargePulse = 32;
    const uint8_t slots[] = {2, 0, 5, 0, 7};
    std::copy(std::begin(slots), std::end(slots), statusIconSlots);
    solidPicture(clockImage, 60, 26, 0xFFFF);
    solidPicture(operatorImage, 80, 26, 0xFFDF);
    drawTopBar();

    const uint16_t band = mixColour(0, screenColour, 15);
    const uint16_t bar = mixColour(rgb565(230, 230, 230), band, 28);
    // Blank band between the clock, which ends at 270, and the leftmost icon at 310.
    EXPECT_TRUE(screen.all(272, 0, 308, 32, band));
    EXPECT_EQ(screen.at(479, 32), screenColour) << "32 rows";
    // Bars (8i, 20 - 4i)-(8i + 5, 26), stubs (8i, 25)-(8i + 5, 26).
    EXPECT_TRUE(screen.all(0, 20, 5, 26, bar));
    EXPECT_EQ(screen.at(0, 19), band);
    EXPECT_TRUE(screen.all(8, 16, 13, 26, bar));
    // Bars and stubs are not plain doublings: they are 5 wide, not 6, and a stub is a single frame
    // row.
    EXPECT_TRUE(screen.all(16, 25, 21, 26, bar));
    EXPECT_EQ(screen.at(16, 24), band);
    EXPECT_EQ(screen.at(5, 22), band);
    // Icons at twice their logical positions, twice as wide.
    const uint16_t ring = mixColour(iconColour(2), band, 28);
    // Stops at row 30 because this icon's last columns, 436 and 437, meet the battery outline in
    // rows 30 and 31.
    EXPECT_TRUE(screen.all(2 * 199, 2, 2 * 199 + 40, 30, ring));
    EXPECT_NE(screen.at(2 * 199 - 1, 10), ring);
    EXPECT_TRUE(screen.all(2 * 175, 2, 2 * 175 + 44, 32, mixColour(iconColour(5), band, 28)));
    EXPECT_TRUE(screen.all(2 * 155, 2, 2 * 155 + 36, 32, mixColour(iconColour(7), band, 28)));
    EXPECT_TRUE(screen.all(2 * 219, 30, 480, 32, mixColour(iconColour(0), band, 28)));
    // Battery fill (2 x 221, 10)-(2 x 235, 22).
    EXPECT_TRUE(screen.all(442, 10, 470, 22, rgb565(0, 230, 20)));
    EXPECT_EQ(screen.at(470, 15), band);
    EXPECT_EQ(screen.at(442, 9), band);
    // The texts, rendered at double size, at frame positions.
    EXPECT_TRUE(screen.all(210 + 1, 2, 270, 28, 0xFFFF)) << "(480 - 60) / 2";
    EXPECT_TRUE(screen.all(43, 2, 122, 28, 0xFFDF)) << "at 2 x 21";
}
