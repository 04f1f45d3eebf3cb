/*
 * Builds the emulated panels for the display tests and ties the opening and closing of a frame
 * buffer to the life of an object.
 */
#include "test_display.h"

#include "platform/system_info.h"

DisplayPanel uprightPanel(int width, int height) {
    DisplayPanel p;
    p.memoryWidth = width;
    p.memoryHeight = height;
    p.strideX = 2;
    p.strideY = 2 * width;
    p.hasRawFrameBuffer = true;
    p.hasDirectDraw = true;
    return p;
}

DisplayPanel turnedPanel(int screenWidth, int screenHeight) {
    DisplayPanel p;
    p.memoryWidth = screenHeight;
    p.memoryHeight = screenWidth;
    p.strideX = 2 * screenHeight;
    p.strideY = -2;
    p.hasRawFrameBuffer = true;
    p.hasDirectDraw = true;
    return p;
}

TestDisplay::TestDisplay(const DisplayPanel& panel, int orientation, uint8_t requested)
    : path(requested), result(0) {
    // Panel and orientation are set first because open depends on both; it also overwrites path
    // with the one it ended on.
    useDisplayPanel(panel);
    setDisplayOrientation(orientation);
    result = fb.open(nullptr, path);
}

TestDisplay::~TestDisplay() {
    fb.close();
    setDisplayOrientation(0);
    resetDisplayPanel();
}
