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
