// The list screen's frames: the scroll indicator fading in and out, and the corner square
// that minimizes.
#include <gtest/gtest.h>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "display/frame_buffer.h"
#include "display/test_display.h"
#include "library/file_list.h"
#include "platform/display/display_memory.h"
#include "screens/render_loop.h"

namespace {

class ListScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        useDisplayPanel(uprightPanel(240, 320));
        uint8_t path = 1;
        ASSERT_EQ(frameBuffer.open(nullptr, path), 1u);
        resetLayoutMetrics();
        resetGestures();
        resetUiState();
        screenWidth = 240;
        screenHeight = 320;
        computeStartupMetrics(frameBuffer, 0);
        computeLayout();
        indicatorFade = 0;
    }
    void TearDown() override {
        frameBuffer.close();
        resetDisplayPanel();
        resetGestures();
        resetUiState();
        resetLayoutMetrics();
        scrollIndicatorLength = listDragMinOffset = listMinOffset = 0;
        indicatorFade = 0;
    }
};

} // namespace

TEST_F(ListScreen, IndicatorFadesInOverTwelveFramesAndOut) {
    listMinOffset = -500;
    listDragMinOffset = -580;
    scrollIndicatorLength = 176;
    dragging = true;
    for (int frame = 1; frame <= 14; ++frame) {
        renderFrame();
        EXPECT_EQ(indicatorFade, frame < 12 ? frame : 12) << frame;
    }
    dragging = false;
    for (int frame = 1; frame <= 14; ++frame) {
        renderFrame();
        EXPECT_EQ(indicatorFade, frame < 12 ? 12 - frame : 0) << frame;
    }
}

TEST_F(ListScreen, AListThatFitsShowsNoIndicator) {
    // scrollIndicatorLength 0 and listDragMinOffset 0: nothing drawn, no division by zero.
    dragging = true;
    for (int frame = 0; frame < 13; ++frame) renderFrame();
    EXPECT_EQ(indicatorFade, 12);
}

TEST_F(ListScreen, CornerTapLimits) {
    struct Case {
        int x, y;
        bool minimizes;
    } cases[] = {
        {240 - 20, 0, false}, {240 - 19, 19, true}, {240 - 19, 20, false},
        {239, 0, true},       {10, 10, false},
    };
    for (const Case& c : cases) {
        frameBuffer.resume();
        EXPECT_EQ(handleCornerTap(c.x, c.y), c.minimizes) << c.x << "," << c.y;
        EXPECT_EQ(frameBuffer.suspended != 0, c.minimizes);
    }
}

// removeGridCell moves the next cell onto the given one: across a row end, and for the last
// cell the empty area after it.
TEST_F(ListScreen, RemoveGridCellMovesTheNextCell) {
    gridImage.create(frameBuffer, frameWidth, cellHeight * 3 + frameHeight, 0, false);
    const int top = screenHeight / 2 + 50;
    auto fillCell = [&](int i, uint16_t colour) {
        int x0 = 1 + (i % 4) * cellWidth, y0 = top + (i / 4) * cellHeight;
        for (int y = y0; y < y0 + thumbHeight; ++y) {
            for (int x = x0; x < x0 + thumbWidth; ++x)
                gridImage.pixels[y * gridImage.width + x] = colour;
        }
    };
    auto cellColour = [&](int i) {
        int x = 1 + (i % 4) * cellWidth + thumbWidth / 2,
            y = top + (i / 4) * cellHeight + thumbHeight / 2;
        return gridImage.pixels[y * gridImage.width + x];
    };
    for (int i = 0; i < 6; ++i) fillCell(i, static_cast<uint16_t>(0x1000 + i));
    // Delete cell 2 of 6: cells 3, 4, 5 move one place back, and 5 gets the empty cell 6.
    for (int i = 2; i < 6; ++i) removeGridCell(i);
    EXPECT_EQ(cellColour(0), 0x1000);
    EXPECT_EQ(cellColour(1), 0x1001);
    EXPECT_EQ(cellColour(2), 0x1003);
    EXPECT_EQ(cellColour(3), 0x1004); // from the start of the next row
    EXPECT_EQ(cellColour(4), 0x1005);
    EXPECT_EQ(cellColour(5), 0);
    // The last cell of a row next to the picture's right edge moves without reading past it.
    removeGridCell(3 + 4 * 2);
    gridImage.clear(true);
}
