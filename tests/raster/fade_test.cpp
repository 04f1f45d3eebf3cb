/*
 * Checks the fades by looking at the panel after each stage. A hook on the sleep call stores the
 * panel's first pixel, so a fade leaves a list of colours that is compared with scaleColour
 * applied to the expected levels. The clock is virtual, which makes the elapsed ticks exact. The
 * list, the hook and the clock are shared by the tests, so the fixture sets them up and puts the
 * hook and clock back for each one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../display/test_display.h"
#include "display/frame_buffer.h"
#include "platform/clock.h"
#include "raster/image.h"

namespace {
// What the panel showed at each stage: the fades sleep once after presenting a stage.
std::vector<uint16_t> shown;

void recordStage(DWORD) {
    // Reads the display memory and not the back buffer, so a stage that was computed but not
    // presented does not show up as a new colour.
    const auto* panel = reinterpret_cast<const uint16_t*>(displayMemoryBase());
    shown.push_back(panel[0]);
}

class Fade : public testing::Test {
  protected:
    Fade() : display(uprightPanel(8, 6)) {}
    void SetUp() override {
        ASSERT_EQ(display.result, 1u);
        shown.clear();
        setVirtualClock(true);
        setSleepHook(&recordStage);
    }
    void TearDown() override {
        setSleepHook(nullptr);
        setVirtualClock(false);
    }
    void paint(uint16_t colour) {
        for (int i = 0; i < display.fb.backBufferBytes / 2; ++i) display.fb.backBuffer[i] = colour;
        ASSERT_TRUE(display.fb.present());
    }
    TestDisplay display;
};

TEST_F(Fade, FadeOutCompoundsItsStagesFromLevel31DownToAbove9) {
    struct Case {
        int step;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {3, {31, 28, 25, 22, 19, 16, 13, 10}},
        {0,
         {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10}},
        {-2,
         {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10}},
        {6, {31, 25, 19, 13}},
    };
    for (const Case& c : cases) {
        paint(0xFFFF);
        shown.clear();
        const DWORD start = GetTickCount();
        ASSERT_TRUE(display.fb.fadeOut(c.step));
        std::vector<uint16_t> expected;
        uint16_t value = 0xFFFF;
        for (int level : c.levels) {
            // Each stage scales the already darkened value, and the rounding adds up: red 31
            // becomes 30 at level 31, then 26 at level 28. Scaling the first picture directly
            // would give 27.
            value = scaleColour(value, static_cast<uint32_t>(level));
            expected.push_back(value);
        }
        EXPECT_EQ(shown, expected) << "step " << c.step;
        EXPECT_EQ(display.fb.backBuffer[47], value) << "the back buffer stays dark";
        EXPECT_EQ(GetTickCount() - start, 10u * c.levels.size());
    }
}

TEST_F(Fade, FadeInRisesFromLevel8AndEndsWithThePictureItStartedFrom) {
    struct Case {
        int step;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {3, {8, 11, 14, 17, 20, 23, 26, 29, 32}},
        {6, {8, 14, 20, 26, 32}},
    };
    const uint16_t picture = rgb565(240, 120, 60);
    for (const Case& c : cases) {
        for (int i = 0; i < display.fb.backBufferBytes / 2; ++i) {
            // Neighbouring pixels differ by one step of blue, so a restore that loses the lowest
            // bit is noticed. Blue is 7 here, so adding 1 does not carry into green.
            display.fb.backBuffer[i] = static_cast<uint16_t>(picture + (i & 1));
        }
        shown.clear();
        ASSERT_TRUE(display.fb.fadeIn(c.step));
        std::vector<uint16_t> expected;
        for (int level : c.levels) {
            expected.push_back(scaleColour(picture, static_cast<uint32_t>(level)));
        }
        EXPECT_EQ(shown, expected) << "step " << c.step;
        for (int i = 0; i < display.fb.backBufferBytes / 2; ++i) {
            ASSERT_EQ(display.fb.backBuffer[i], picture + (i & 1));
        }
    }
}

TEST_F(Fade, WhileSuspendedTheStagesRunButNothingIsShown) {
    paint(0xFFFF);
    ASSERT_TRUE(display.fb.suspend());
    shown.clear();
    ASSERT_TRUE(display.fb.fadeOut(3));
    // Step 3 runs eight stages, 31 down to 10, and each one still sleeps, but the panel keeps the
    // white that paint presented.
    EXPECT_EQ(shown, std::vector<uint16_t>(8, 0xFFFF));
    EXPECT_EQ(display.fb.lastError, 105);
    uint16_t dark = 0xFFFF;
    for (int level = 31; level > 9; level -= 3)
        dark = scaleColour(dark, static_cast<uint32_t>(level));
    EXPECT_EQ(display.fb.backBuffer[0], dark) << "the back buffer is changed all the same";
    ASSERT_TRUE(display.fb.resume());
}
} // namespace
