// Keys and taps in the viewer on the virtual clock: the held paging key and the double tap.
#include <vector>

#include <gtest/gtest.h>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "library/file_list.h"
#include "platform/clock.h"
#include "platform/window/message.h"
#include "screens/viewer.h"
#include "status/bar_inputs.h"

namespace {

class ViewerInput : public ::testing::Test {
  protected:
    void SetUp() override {
        setVirtualClock(true);
        advanceVirtualClock(10000);
        resetUiState();
        resetGestures();
        resetViewer();
        resetBarInputs();
        screenWidth = frameWidth = 240;
        screenHeight = frameHeight = 320;
        buttonY = 276;
        fileList.clear();
        // Pictures that cannot be decoded: paging slides empty slots, which is all we time.
        for (int i = 0; i < 20; ++i)
            fileList.push_back(
                {u"\\none\\p" + std::u16string(1, static_cast<char16_t>(u'a' + i)), 0});
        pictureCount = 20;
        shownEntry = fileList.begin();
        shownIndex = 0;
        uiState = Viewer;
    }
    void TearDown() override {
        fileList.clear();
        shownEntry = fileList.end();
        pictureCount = 0;
        resetUiState();
        resetGestures();
        resetViewer();
        resetBarInputs();
        resetLayoutMetrics();
        setVirtualClock(false);
    }
    // How long one key press blocks (its slide sleeps on the virtual clock).
    DWORD keyDown(WPARAM key) {
        DWORD start = GetTickCount();
        windowProc(nullptr, WM_KEYDOWN, key, 0);
        return GetTickCount() - start;
    }
    void tap(int x, int y, DWORD ms) {
        onPointerDown(x, y);
        advanceVirtualClock(ms);
        onPointerUp(x, y);
    }
};

} // namespace

TEST_F(ViewerInput, HeldRightKeyPagesSlowlyForHalfASecondThenFast) {
    std::vector<DWORD> times;
    for (int i = 0; i < 5; ++i) {
        times.push_back(keyDown(VK_RIGHT));
        advanceVirtualClock(100);
    }
    // A slide of 8 frames sleeps 120 ms, a fast one of 4 frames 60 ms.
    EXPECT_EQ(times, (std::vector<DWORD>{120, 120, 120, 60, 60}));
    EXPECT_EQ(shownIndex, 5);
    windowProc(nullptr, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(keyDown(VK_RIGHT), 120u); // key up restarts the count
    windowProc(nullptr, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(keyDown(VK_LEFT), 120u);
    EXPECT_EQ(shownIndex, 5);
}

TEST_F(ViewerInput, PagingAtEitherEndShakesAndKeepsThePicture) {
    EXPECT_EQ(keyDown(VK_LEFT), 120u); // 8 shake frames of 15 ms
    EXPECT_EQ(shownIndex, 0);
    shownIndex = 19;
    shownEntry = std::prev(fileList.end());
    windowProc(nullptr, WM_KEYUP, VK_LEFT, 0);
    EXPECT_EQ(keyDown(VK_RIGHT), 120u);
    EXPECT_EQ(shownIndex, 19);
}

TEST_F(ViewerInput, DoubleTapLeavesZoomWithoutASecondTap) {
    struct Case {
        uint8_t state;
        uint8_t stateAfter;
        bool barsAfter; // each dispatched tap toggles the bars
    } cases[] = {
        {Zoom, Viewer, true},
        {Viewer, Viewer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        uiState = c.state;
        zoomWidth = zoomHeight = c.state == Zoom ? 300 : 0;
        barsShown = barsVisible = false;
        advanceVirtualClock(1000);
        tap(100, 100, 150);
        EXPECT_TRUE(barsShown);
        advanceVirtualClock(50);
        tap(100, 100, 120); // 170 ms after the first finger-up
        EXPECT_EQ(uiState, c.stateAfter);
        EXPECT_EQ(barsShown, c.barsAfter);
        EXPECT_EQ(zoomWidth, 0);
        EXPECT_FALSE(dragging);
    }
}

TEST_F(ViewerInput, TapOnThePictureNeedsMoreThan100ms) {
    struct Case {
        DWORD ms;
        int moveX;
        bool toggles;
    } cases[] = {{100, 0, false}, {101, 0, true}, {150, 9, true}, {150, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        advanceVirtualClock(1000); // outside the double-tap window
        barsShown = barsVisible = false;
        onPointerDown(100, 100);
        advanceVirtualClock(c.ms);
        onPointerUp(100 + c.moveX, 100);
        EXPECT_EQ(barsShown, c.toggles);
    }
}
