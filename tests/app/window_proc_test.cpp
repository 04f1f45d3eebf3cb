/*
 * Sends messages straight to windowProc, with no window behind them, and checks its return values
 * and the global state it changes. Status messages fill the signal and icon values, and key
 * messages scroll the list within the limits set beforehand. As that state outlives a test, those
 * that change it reset it before and after.
 */
#include "app/window_proc.h"

#include <gtest/gtest.h>

#include "app/gestures.h"
#include "app/ui_state.h"
#include "library/file_list.h"
#include "platform/window/message.h"
#include "status/phone_state.h"

// The rows build on each other: a slot keeps its value until a later message changes it, so the 5
// from iconSlot2Message stays in every row after it. The order of rows therefore matters.
TEST(WindowProc, StatusMessagesStoreTheirValues) {
    resetPhoneState();
    struct Case {
        UINT message;
        WPARAM wParam;
        int signal;
        int slots[5];
    } cases[] = {
        {signalMessage, 0x1FF, 15, {0, 0, 0, 0, 0}},  {signalMessage, 0x10, 0, {0, 0, 0, 0, 0}},
        {iconSlot1Message, 1, 0, {0, 4, 0, 0, 0}},    {iconSlot1Message, 2, 0, {0, 0, 0, 0, 0}},
        {iconSlot2Message, 2, 0, {0, 0, 5, 0, 0}},    {iconSlot3Message, 9, 0, {0, 0, 5, 6, 0}},
        {iconSlot3BitMessage, 3, 0, {0, 0, 5, 0, 0}}, {iconSlot3BitMessage, 4, 0, {0, 0, 5, 6, 0}},
        {iconSlot4Message, 1, 0, {0, 0, 5, 6, 7}},    {iconSlot4Message, 0, 0, {0, 0, 5, 6, 0}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that every message has to ask for a redraw itself.
        redrawNeeded = false;
        EXPECT_EQ(windowProc(nullptr, c.message, c.wParam, 0), 0);
        EXPECT_TRUE(redrawNeeded);
        EXPECT_EQ(signalBars, c.signal) << c.message << " " << c.wParam;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(statusIconSlots[i], c.slots[i])
                << c.message << " " << c.wParam << " slot " << i;
        }
    }
    resetPhoneState();
}

TEST(WindowProc, SettingChangesOtherThanTheDisplayAreIgnored) {
    EXPECT_EQ(windowProc(nullptr, WM_SETTINGCHANGE, 0x1234, 0), 0);
    // The 1 tells Windows that the background needs no further erasing.
    EXPECT_EQ(windowProc(nullptr, WM_ERASEBKGND, 0, 0), 1);
}

TEST(WindowProc, GridKeysScrollByThirtyFourWithinTheirLimits) {
    resetUiState();
    resetGestures();
    uiState = Grid;
    listMinOffset = -100;
    listDragMinOffset = -180;
    listDragMaxOffset = 80;
    windowProc(nullptr, WM_KEYDOWN, VK_UP, 0); // at the top: nothing
    EXPECT_EQ(listOffset, 0);
    // One step of 34 goes to -134, past the end at -100 but still inside the drag limit of -180.
    listOffset = -100; // at the bottom: still 34 past the end
    windowProc(nullptr, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(listOffset, -134);
    EXPECT_TRUE(keyScrolling);
    windowProc(nullptr, WM_KEYUP, VK_DOWN, 0);
    EXPECT_FALSE(keyScrolling);
    // Without the lock this key would move the list back up from -134.
    keysLocked = true;
    windowProc(nullptr, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(listOffset, -134);
    resetUiState();
    resetGestures();
    listMinOffset = listDragMinOffset = listDragMaxOffset = 0;
}
