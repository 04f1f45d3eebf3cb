/*
 * Drives the picture list's touch scrolling with made-up finger movements and checks where the
 * list comes to rest. A test sends pointer down, moves and up with virtual time passing in
 * between, then calls physicsStep once per tick to play out the coast. Input and results go
 * through global variables such as listOffset, coastY and the list limits, so the fixture sets
 * them before each test and clears them afterwards. Offsets are 0 at the top of the list and grow
 * negative towards its end.
 */
#include "app/gestures.h"

#include <vector>

#include <gtest/gtest.h>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "library/file_list.h"
#include "platform/clock.h"

namespace {

class ListGestures : public ::testing::Test {
  protected:
    void SetUp() override {
        // Time now moves only when a test advances it, which makes speeds and step sizes exact.
        setVirtualClock(true);
        resetGestures();
        resetUiState();
        uiState = Grid;
        screenWidth = frameWidth = 240;
        screenHeight = frameHeight = 320;
        buttonY = 276;
        // The list rests between -2000 and 0, and a drag may pull it 80 pixels past either end,
        // hence -2080 and 80.
        listMinOffset = -2000;
        listDragMinOffset = -2080;
        listDragMaxOffset = 80;
    }
    void TearDown() override {
        resetGestures();
        resetUiState();
        listMinOffset = listDragMinOffset = listDragMaxOffset = 0;
        setVirtualClock(false);
    }
    // Finger down at (x, y0), moves in equal steps to y1 over ms, then up.
    void swipe(int x, int y0, int y1, int ms, int moves) {
        // Each move comes after ms / moves milliseconds, a whole division, so 100 ms in 3 moves
        // lasts 99. The finger lifts at the moment of the last move, with no pause that could
        // cancel the fling.
        onPointerDown(x, y0);
        for (int i = 1; i <= moves; ++i) {
            advanceVirtualClock(static_cast<DWORD>(ms / moves));
            onPointerMove(x, y0 + (y1 - y0) * i / moves);
        }
        onPointerUp(x, y1);
    }
    // The list's movement on each tick until it rests.
    std::vector<int> coastSteps() {
        std::vector<int> steps;
        // A coastY of exactly 0 means the list is at rest; the limit of 200 ticks ends the loop if
        // a coast never dies out. Steps are positive when the list moves towards its end.
        for (int tick = 0; tick < 200 && coastY != 0.0; ++tick) {
            int before = listOffset;
            physicsStep();
            steps.push_back(before - listOffset);
        }
        return steps;
    }
};

} // namespace

TEST_F(ListGestures, FlickCoastsWithFriction) {
    swipe(100, 250, 150, 100, 1); // 1000 pixels per second upwards
    EXPECT_EQ(listOffset, -100);
    EXPECT_DOUBLE_EQ(coastY, 100.0);
    EXPECT_EQ(coastTimeY, 100);
    std::vector<int> steps = coastSteps();
    ASSERT_GE(steps.size(), 4u);
    // A step is coastY x 150 / coastTimeY, cut to whole pixels, and coastY keeps four fifths after
    // each: 100 gives 150, 80 gives 120, 64 gives 96, and 51.2 gives 76.8, cut to 76.
    EXPECT_EQ(steps[0], 150);
    EXPECT_EQ(steps[1], 120);
    EXPECT_EQ(steps[2], 96);
    EXPECT_EQ(steps[3], 76);
    EXPECT_EQ(steps.back(), 0); // the coast dies out when a step truncates to 0
    EXPECT_FALSE(overscrolled);
}

TEST_F(ListGestures, PullBelowTheTopSnapsBack) {
    onPointerDown(100, 100);
    advanceVirtualClock(500);
    onPointerMove(100, 160);
    EXPECT_EQ(listOffset, 60);
    EXPECT_TRUE(overscrolled);
    onPointerUp(100, 160);
    EXPECT_DOUBLE_EQ(coastY, 60.0);
    // Not the 500 ms the pull took: with the list released past its top, the way back is timed
    // with 260.
    EXPECT_EQ(coastTimeY, 260);
    // Steps of 34 (60 x 150 / 260) and 27 (48 x 150 / 260): the second crosses the top and
    // the list lands exactly on it.
    physicsStep();
    EXPECT_EQ(listOffset, 26);
    physicsStep();
    EXPECT_EQ(listOffset, 0);
    EXPECT_EQ(coastY, 0.0);
    EXPECT_FALSE(overscrolled);
}

TEST_F(ListGestures, FlickPastTheEndTurnsAndStopsAtTheEnd) {
    listMinOffset = -200;
    listDragMinOffset = -280;
    swipe(100, 250, 150, 100, 1);
    // The drag ends at -100, and a full first step of 150 would reach -250, beyond the end at -200
    // but within the drag limit of -280. Tracking the lowest offset proves that the list really
    // went past the end before it came back.
    int lowest = listOffset;
    for (int tick = 0; tick < 200 && coastY != 0.0; ++tick) {
        physicsStep();
        if (listOffset < lowest) lowest = listOffset;
    }
    EXPECT_GE(lowest, listDragMinOffset);
    EXPECT_LT(lowest, listMinOffset);
    EXPECT_EQ(listOffset, listMinOffset);
    EXPECT_FALSE(overscrolled);
}

// Both cases begin with a fast move of 50 pixels in 20 ms, so a speed taken from the start of the
// gesture would wrongly fling the list.
TEST_F(ListGestures, SlowOrPausedReleasesDoNotFling) {
    struct Case {
        const char* what;
        int pauseBeforeLastMove;
        int lastMoveMs;
        int lastMovePixels;
    } cases[] = {
        {"a pause of 200 ms before the last move", 200, 10, 5},
        {"two slow last moves", 0, 500, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGestures();
        onPointerDown(100, 250);
        advanceVirtualClock(20);
        onPointerMove(100, 200); // fast
        if (c.pauseBeforeLastMove == 0) {
            advanceVirtualClock(static_cast<DWORD>(c.lastMoveMs));
            onPointerMove(100, 200 - c.lastMovePixels);
        } else {
            advanceVirtualClock(static_cast<DWORD>(c.pauseBeforeLastMove));
        }
        advanceVirtualClock(static_cast<DWORD>(c.lastMoveMs));
        onPointerMove(100, 200 - 2 * c.lastMovePixels);
        // Read after the last move, so the check holds wherever the previous case left the list.
        int rest = listOffset;
        onPointerUp(100, 200 - 2 * c.lastMovePixels);
        EXPECT_EQ(coastY, 0.0);
        physicsStep();
        EXPECT_EQ(listOffset, rest);
    }
}

TEST_F(ListGestures, AListThatFitsNeverMoves) {
    // The drag limits stay wide open at -2080 and 80, so it is the zero listMinOffset alone that
    // must hold the list still, for drags, coasts and scrollListBy alike.
    listMinOffset = 0;
    swipe(100, 250, 150, 100, 1);
    EXPECT_EQ(listOffset, 0);
    coastSteps();
    EXPECT_EQ(listOffset, 0);
    scrollListBy(34);
    EXPECT_EQ(listOffset, 0);
}

TEST_F(ListGestures, PressedCellFollowsTheFingerUntilItLeaves) {
    // Four columns of 60 fill the 240 pixels. Column 1 starts at x 60 and its 58-pixel thumbnail
    // sits one pixel in, from 61 up to but not including 119.
    gridColumns = 4;
    cellWidth = cellHeight = 60;
    thumbWidth = thumbHeight = 58;
    pixelScale = 1;
    pictureCount = 6;
    onPointerDown(70, 130); // row 1, column 1 -> cell 5
    ASSERT_TRUE(pressedCell.set);
    EXPECT_EQ(pressedCell.left, 61);
    EXPECT_EQ(pressedCell.top, 110);
    EXPECT_EQ(pressedCell.right, 119);
    EXPECT_EQ(pressedCell.bottom, 168);
    onPointerMove(75, 135);
    EXPECT_TRUE(pressedCell.set);
    onPointerMove(80, 140); // 10 pixels from the press
    EXPECT_FALSE(pressedCell.set);
    onPointerUp(80, 140);
    // 200 / 60 is column 3, and row 1 x 4 + 3 makes 7, while six pictures fill only cells 0 to 5.
    onPointerDown(200, 130); // cell 7: beyond the six pictures
    EXPECT_FALSE(pressedCell.set);
    pictureCount = 0;
    gridColumns = cellWidth = cellHeight = thumbWidth = thumbHeight = 0;
}
