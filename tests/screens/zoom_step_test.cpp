// The zoom steps on a prepared zoom source: sizes, offsets and limits, step by step.
#include <vector>

#include <gtest/gtest.h>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "screens/viewer.h"

namespace {

class ZoomSteps : public ::testing::Test {
  protected:
    void SetUp() override {
        resetViewer();
        resetUiState();
        uiState = Zoom;
        screenWidth = frameWidth = 240;
        screenHeight = frameHeight = 320;
    }
    void TearDown() override {
        resetViewer();
        resetUiState();
        scrollIndicatorLength = 0;
        resetLayoutMetrics();
    }
    // A zoom of a picture fitted to base, source at three times that, now at zoom x h, centred.
    void zoomAt(int baseW, int baseH, int w, int h) {
        FrameBuffer none;
        baseWidth = baseW;
        baseHeight = baseH;
        maxZoomWidth = 3 * baseW;
        maxZoomHeight = 3 * baseH;
        ASSERT_TRUE(zoomSource.create(none, maxZoomWidth, maxZoomHeight, 0x11, false));
        ASSERT_TRUE(zoomImage.scaleFrom(zoomSource, w, h));
        zoomWidth = w;
        zoomHeight = h;
        computePanLimits();
        panX = (frameWidth - w) >> 1;
        panY = (frameHeight - h) >> 1;
    }
};

} // namespace

TEST_F(ZoomSteps, ZoomInGrowsAroundTheCentreAndStopsAtTheMaximum) {
    zoomAt(240, 180, 246, 184);
    zoomStep(38);
    EXPECT_EQ(zoomWidth, 260);
    EXPECT_EQ(zoomHeight, 195);
    EXPECT_EQ(panX, -3 - 7);
    EXPECT_EQ(panY, (320 - 195) >> 1); // still lower than the frame: centred (68 - 5 rounded)
    std::vector<int> widths;
    for (int i = 0; i < 100 && zoomWidth != maxZoomWidth; ++i) {
        int before = zoomWidth;
        zoomStep(38);
        ASSERT_GT(zoomWidth, before);
        widths.push_back(zoomWidth);
    }
    EXPECT_EQ(zoomWidth, 720);
    EXPECT_EQ(zoomHeight, 540);
    EXPECT_EQ(zoomImage.width, 720);
    EXPECT_EQ(zoomImage.height, 540);
    // The whole source, centred around the same point as the step before.
    EXPECT_EQ(minPanX, 240 - 720);
    EXPECT_EQ(minPanY, 320 - 540);
    int x = panX, y = panY;
    zoomStep(38); // at the maximum: nothing at all
    EXPECT_EQ(zoomWidth, 720);
    EXPECT_EQ(panX, x);
    EXPECT_EQ(panY, y);
    // The indicators measure the frame against the zoomed picture.
    EXPECT_EQ(zoomIndicatorLengthX, 240 * 240 / 720);
    EXPECT_EQ(scrollIndicatorLength, 320 * 320 / 540);
}

TEST_F(ZoomSteps, ZoomOutStepsDownToJustBelow120) {
    struct Case {
        int baseW, baseH, startW, startH;
        std::vector<int> widths;
    } cases[] = {
        {240,
         180,
         240,
         180,
         {226, 212, 200, 188, 178, 168, 158, 150, 142, 134, 126, 120, 114, 114, 114}},
        // A small picture zooms out only while it is wider than its fitted width.
        {100, 80, 110, 88, {104, 98, 98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseW);
        zoomAt(c.baseW, c.baseH, c.startW, c.startH);
        std::vector<int> widths;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            zoomStep(40);
            widths.push_back(zoomWidth);
            EXPECT_EQ(zoomHeight, c.baseH * zoomWidth / c.baseW);
            EXPECT_EQ(zoomImage.width, zoomWidth);
        }
        EXPECT_EQ(widths, c.widths);
    }
}

TEST_F(ZoomSteps, NarrowPictureStaysCentredAndWidePictureIsClamped) {
    zoomAt(240, 180, 246, 184);
    for (int i = 0; i < 3; ++i) zoomStep(40); // narrower than the frame now
    int centred = (240 - zoomImage.width) >> 1;
    EXPECT_GT(centred, 0);
    EXPECT_EQ(minPanX, centred);
    EXPECT_EQ(panX, centred);
    EXPECT_EQ(clampPan(-50, minPanX), centred);
    EXPECT_EQ(clampPan(50, minPanX), centred);
    // A wide picture's offset lies between its limit and 0.
    EXPECT_EQ(clampPan(5, -480), 0);
    EXPECT_EQ(clampPan(-500, -480), -480);
    EXPECT_EQ(clampPan(-100, -480), -100);
}

TEST_F(ZoomSteps, OtherKeysAndAnEmptyZoomDoNothing) {
    zoomAt(240, 180, 246, 184);
    zoomStep(13);
    EXPECT_EQ(zoomWidth, 246);
    resetViewer(); // no zoom started (baseWidth 0): no division by it
    zoomStep(38);
    zoomStep(40);
    EXPECT_EQ(zoomWidth, 0);
}
