/*
 * Checks the sizes and positions worked out for a screen from its frame buffer size, the size the
 * system reports and the display angle. startOn resets the global metrics, sets these inputs and
 * computes the startup values; computeLayout then places buttons, bars and labels, and has to run
 * again after a button size, a label image or the angle changes. The results are globals too, so
 * each test begins with its own start.
 */
#include "app/layout_metrics.h"

#include <gtest/gtest.h>

#include "config/language.h"
#include "display/frame_buffer.h"

namespace {

// The first four numbers go in and the rest are expected back; screenW and screenH can differ from
// the system size given.
struct Expected {
    int frameW, frameH, systemW, systemH;
    int scale, columns, cell, thumb, font, row, gap, screenW, screenH;
    bool doubling, fourThirds;
};

void startOn(int frameW, int frameH, int systemW, int systemH, uint8_t angle = 0,
             uint8_t picAngle = 0) {
    // Has to come first, or it would wipe the inputs set below.
    resetLayoutMetrics();
    FrameBuffer fb;
    fb.width = frameW;
    fb.height = frameH;
    screenWidth = systemW;
    screenHeight = systemH;
    // Equal angles mean that no turn is pending; computeLayout treats a difference between the two
    // as a turn to carry out.
    displayAngle = layoutAngle = angle;
    computeStartupMetrics(fb, picAngle);
}

} // namespace

TEST(LayoutMetrics, StartupTableForEveryScreenClass) {
    // The cell is the frame width divided by the columns, and the thumbnail is the cell less the
    // gap: 640 / 5 = 128, and 128 - 4 = 124. A frame twice the system size doubles pixels, font
    // and rows, while 640 against 480 is the four-thirds case, which takes over the frame size as
    // its screen size.
    const Expected rows[] = {
        {240, 320, 240, 320, 1, 4, 60, 58, 15, 26, 2, 240, 320, false, false},
        {320, 240, 320, 240, 1, 5, 64, 62, 15, 26, 2, 320, 240, false, false},
        {320, 320, 320, 320, 1, 5, 64, 62, 15, 26, 2, 320, 320, false, false},
        {480, 640, 480, 640, 1, 4, 120, 116, 15, 26, 4, 480, 640, false, false},
        {480, 640, 240, 320, 2, 4, 120, 116, 30, 52, 4, 240, 320, true, false},
        {640, 480, 480, 360, 1, 5, 128, 124, 15, 26, 4, 640, 480, false, true},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(testing::Message() << e.frameW << "x" << e.frameH << " system " << e.systemW);
        startOn(e.frameW, e.frameH, e.systemW, e.systemH);
        EXPECT_EQ(pixelScale, e.scale);
        EXPECT_EQ(gridColumns, e.columns);
        EXPECT_EQ(cellWidth, e.cell);
        EXPECT_EQ(cellHeight, e.cell);
        EXPECT_EQ(thumbWidth, e.thumb);
        EXPECT_EQ(fontHeight, e.font);
        EXPECT_EQ(listRowHeight, e.row);
        EXPECT_EQ(slideGap, e.gap);
        EXPECT_EQ(screenWidth, e.screenW);
        EXPECT_EQ(screenHeight, e.screenH);
        EXPECT_EQ(pixelDoubling, e.doubling);
        EXPECT_EQ(inputScaledFourThirds, e.fourThirds);
        EXPECT_EQ(frameWidth, e.frameW);
        // Subtracting the third leaves the division's remainder in the first value: a width of 320
        // gives 214 and 106.
        EXPECT_EQ(turnThirds[0], e.screenW - e.screenW / 3);
        EXPECT_EQ(turnThirds[1], e.screenW / 3);
    }
}

TEST(LayoutMetrics, TurnedStartAndPictureBox) {
    // Display memory of 240 x 320 shown turned: the frame is 320 x 240.
    startOn(240, 320, 320, 240, 1, 0);
    EXPECT_EQ(frameWidth, 320);
    EXPECT_EQ(frameHeight, 240);
    EXPECT_EQ(gridColumns, 5);
    // A saved quarter-turned picture angle swaps the picture box only.
    startOn(240, 320, 240, 320, 0, 4);
    EXPECT_EQ(pictureBoxWidth, 320);
    EXPECT_EQ(pictureBoxHeight, 240);
    EXPECT_EQ(frameWidth, 240);
}

TEST(LayoutMetrics, ButtonsAndLabelsAfterATurn) {
    startOn(240, 320, 240, 320);
    buttonWidth = 70;
    buttonHeight = 40;
    computeLayout();
    // With 70 x 40 buttons on 240 x 320: the middle one is centred, (240 - 70) / 2 = 85; the right
    // one ends 10 pixels from the edge, 240 - 10 - 70 = 160; the row stands 4 pixels above the
    // bottom, 320 - 4 - 40 = 276, and the bar starts 6 higher.
    EXPECT_EQ(buttonMiddleX, 85);
    EXPECT_EQ(buttonRightX, 160);
    EXPECT_EQ(dialogCancelX, 140);
    EXPECT_EQ(buttonY, 276);
    EXPECT_EQ(barTop, 270);
    EXPECT_EQ(menuTop, 270);
    EXPECT_EQ(menuRestTop, 270);
    EXPECT_EQ(batteryIconX, 218);
    EXPECT_EQ(indicatorLeft, 232);

    // A 30 x 15 label in the 70 x 40 OK button at x 30.
    FrameBuffer fb;
    fb.width = 240;
    fb.height = 320;
    okImage.create(fb, 30, 15, 0, false);
    computeLayout();
    EXPECT_EQ(okLabelX, 30 + (70 - 30) / 2);
    EXPECT_EQ(okLabelY, 276 + (40 - 15) / 2);

    // Turned from 0 to 1: the screen swaps, the grid stays that of the portrait start.
    displayAngle = 1;
    computeLayout();
    EXPECT_EQ(screenWidth, 320);
    EXPECT_EQ(screenHeight, 240);
    EXPECT_EQ(frameWidth, 320);
    EXPECT_EQ(buttonY, 196);
    EXPECT_EQ(barTop, 190);
    EXPECT_EQ(buttonRightX, 310 - 70);
    EXPECT_EQ(dialogCancelX, 290 - 70);
    EXPECT_EQ(gridColumns, 4);
    EXPECT_EQ(layoutAngle, 1);
    // From 1 to 4 is a half turn: nothing swaps.
    displayAngle = 4;
    computeLayout();
    EXPECT_EQ(screenWidth, 320);
    // The label image and button sizes are globals and would carry over into later tests.
    okImage.clear(true);
    buttonWidth = buttonHeight = 0;
}
