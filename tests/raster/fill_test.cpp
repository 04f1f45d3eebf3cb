/*
 * Checks rectangle fills and the brush selection they depend on. Random fills are compared with a
 * model that sets or mixes one pixel at a time in a copy of the back buffer, while fixed cases
 * count the filled pixels. The last fixture opens the global frame buffer, because fillRectTurned
 * takes no buffer argument, and reads the result back through the view's origin and steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../display/test_display.h"
#include "display/frame_buffer.h"
#include "raster/image.h"

namespace {
std::vector<uint16_t> backBufferOf(const FrameBuffer& fb) {
    return {fb.backBuffer, fb.backBuffer + fb.backBufferBytes / 2};
}

// The fill as stated: corners sorted, clamped to the buffer, every pixel at
// x * pixelStep + y * rowPitch set or mixed.
void referenceFill(std::vector<uint16_t>& memory, const FrameBuffer& fb, int x1, int y1, int x2,
                   int y2, uint16_t colour, int alpha) {
    // Sorting comes before clamping, because each clamp treats its corner as the low or the high
    // one.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    // The high corner is exclusive. A rectangle wholly outside ends with x1 above x2, such as 30
    // and 20, and the loops below then do nothing.
    x2 = std::min(x2, fb.width);
    y2 = std::min(y2, fb.height);
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            // pixelStep and rowPitch are in bytes, hence the division by 2 to get a pixel index.
            uint16_t& d = memory.at(static_cast<size_t>(x * fb.pixelStep + y * fb.rowPitch) / 2);
            d = alpha == 32 ? colour : mixColour(colour, d, static_cast<uint32_t>(alpha));
        }
    }
}

class Fill : public testing::TestWithParam<DisplayPanel> {};

TEST_P(Fill, MatchesThePixelByPixelRulesInMemoryCoordinates) {
    TestDisplay display(GetParam());
    ASSERT_EQ(display.result, 1u);
    FrameBuffer& fb = display.fb;
    Brush brush;
    ASSERT_TRUE(brush.setColour(rgb565(200, 100, 50)));
    fb.select(&brush);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> colour(0, 0xFFFF);
    // Reaches past both ends of the 17 and 11 pixel sides, so the corners come in either order and
    // inside or outside the buffer.
    std::uniform_int_distribution<int> coordinate(-5, 25);
    const int alphas[] = {32, 0, 1, 15, 31};
    for (int round = 0; round < 300; ++round) {
        for (uint16_t* p = fb.backBuffer; p < fb.backBuffer + fb.backBufferBytes / 2; ++p) {
            *p = static_cast<uint16_t>(colour(random));
        }
        const int x1 = coordinate(random), y1 = coordinate(random);
        const int x2 = coordinate(random), y2 = coordinate(random);
        const int alpha = alphas[round % 5];
        std::vector<uint16_t> expected = backBufferOf(fb);
        referenceFill(expected, fb, x1, y1, x2, y2, brush.colour, alpha);
        ASSERT_TRUE(fb.fillRect(x1, y1, x2, y2, alpha));
        ASSERT_EQ(backBufferOf(fb), expected)
            << x1 << "," << y1 << " to " << x2 << "," << y2 << " at " << alpha;
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, Fill, testing::Values(uprightPanel(17, 11), turnedPanel(11, 17)));

TEST(FillRect, CornersInEitherOrderAndOutsideTheBuffer) {
    TestDisplay display(uprightPanel(20, 20));
    ASSERT_EQ(display.result, 1u);
    FrameBuffer& fb = display.fb;
    Brush white;
    white.setColour(0xFFFF);
    fb.select(&white);
    struct Case {
        int x1, y1, x2, y2;
        int filled;
    };
    // The last number is the count of pixels left after clipping to 20 x 20. From -5,-5 to 3,2
    // leaves 3 x 2 = 6, from 18,0 to 99,1 leaves columns 18 and 19, and equal x corners leave
    // none.
    const Case cases[] = {
        {10, 10, 0, 0, 100}, {0, 0, 10, 10, 100}, {30, 30, 40, 40, 0},
        {-5, -5, 3, 2, 6},   {18, 0, 99, 1, 2},   {5, 5, 5, 9, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fb.clear(0));
        ASSERT_TRUE(fb.fillRect(c.x1, c.y1, c.x2, c.y2, 32));
        const std::vector<uint16_t> after = backBufferOf(fb);
        EXPECT_EQ(std::count(after.begin(), after.end(), 0xFFFF), c.filled)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    ASSERT_TRUE(fb.clear(0));
    ASSERT_TRUE(fb.fillRect(0, 0, 10, 10, 32));
    // Pixel (9, 9) is the last one inside, and pixel (10, 0) below is the first one outside, which
    // shows that the second corner is exclusive.
    EXPECT_EQ(fb.backBuffer[9 * 20 + 9], 0xFFFF);
    EXPECT_EQ(fb.backBuffer[10], 0);
}

TEST(FillRect, NeedsABrushAndABackBuffer) {
    TestDisplay display(uprightPanel(8, 8));
    ASSERT_EQ(display.result, 1u);
    EXPECT_FALSE(display.fb.fillRect(0, 0, 4, 4, 32));
    FrameBuffer closed;
    Brush brush;
    // With a brush selected, the missing back buffer is the one thing left that can make the fill
    // fail.
    closed.select(&brush);
    EXPECT_FALSE(closed.fillRect(0, 0, 4, 4, 32));
    EXPECT_FALSE(closed.clear(0));
}

TEST(BrushSelection, NullAndForeignObjectsLeaveTheSelectionAsItWas) {
    FrameBuffer fb;
    Brush first, second;
    EXPECT_EQ(first.typeTag, 10001u);
    EXPECT_EQ(first.colour, 0);
    // select returns the brush chosen before, so the first successful call gives null as well. A
    // null result alone therefore does not mean failure.
    EXPECT_EQ(fb.select(&first), nullptr);
    EXPECT_EQ(fb.select(&second), &first);

    EXPECT_EQ(fb.select(nullptr), nullptr);
    EXPECT_EQ(fb.lastError, 113);
    EXPECT_EQ(fb.selectedBrush, &second);

    Brush foreign;
    foreign.typeTag = 42;
    // Clears the 113 left by the null case, so the check below can show that a wrong type tag is
    // refused without setting an error.
    fb.lastError = 0;
    EXPECT_EQ(fb.select(&foreign), nullptr);
    EXPECT_EQ(fb.selectedBrush, &second);
    EXPECT_EQ(fb.lastError, 0);
    // setColour writes the type tag again, which makes the refused brush selectable.
    EXPECT_TRUE(foreign.setColour(0x1234));
    EXPECT_EQ(foreign.typeTag, 10001u);
    EXPECT_EQ(fb.select(&foreign), &second);
}

// The global frame buffer opened on a small panel for the turned fill.
class TurnedFill : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        useDisplayPanel(uprightPanel(12, 16));
        uint8_t path = 2;
        ASSERT_EQ(frameBuffer.open(nullptr, path), 1u);
        frameBuffer.select(&brush);
    }
    void TearDown() override {
        frameBuffer.close();
        // The global frame buffer outlives the fixture's brush, so the pointer is dropped before
        // the brush is destroyed.
        frameBuffer.selectedBrush = nullptr;
        resetDisplayPanel();
    }
    Brush brush;
};

TEST_P(TurnedFill, FillsExactlyTheViewRectangle) {
    const int orientation = GetParam();
    frameBuffer.setOrientation(orientation);
    brush.setColour(0xFFFF);
    ASSERT_TRUE(frameBuffer.clear(0));
    // The rectangle covers 5 x 2 pixels and stays below 12 on both axes, so it fits the 12 x 16
    // panel even with its sides swapped. Its distances from the edges differ, so a mirrored or
    // swapped axis moves it visibly.
    const int x1 = 2, y1 = 3, x2 = 7, y2 = 5;
    ASSERT_TRUE(fillRectTurned(x1, y1, x2, y2, 32, orientation));
    const FrameBuffer& fb = frameBuffer;
    for (int y = 0; y < fb.viewHeight; ++y) {
        for (int x = 0; x < fb.viewWidth; ++x) {
            const uint8_t* at = fb.viewOrigin + x * fb.viewStepX + y * fb.viewStepY;
            const uint16_t value = *reinterpret_cast<const uint16_t*>(at);
            const bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
            ASSERT_EQ(value, inside ? 0xFFFF : 0) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, TurnedFill, testing::Values(0, 1, 2, 4));
} // namespace
