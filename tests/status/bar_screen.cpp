/*
 * Opens the program's global frame buffer on a simulated panel and resets the layout, interface,
 * skin, bar and phone state before and after, so that tests can draw and read pixels back. Because
 * that state is global, two BarScreens must not be alive at once.
 */
#include "bar_screen.h"

#include "../display/test_display.h"
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "display/frame_buffer.h"
#include "platform/system_info.h"
#include "status/bar_inputs.h"
#include "status/button_bar.h"
#include "status/phone_state.h"
#include "status/skin.h"

BarScreen::BarScreen(int memoryWidth, int memoryHeight, int systemWidth, int systemHeight) {
    useDisplayPanel(uprightPanel(memoryWidth, memoryHeight));
    setDisplayOrientation(0);
    uint8_t path = directDrawPath;
    opened_ = frameBuffer.open(nullptr, path) == 1;
    resetLayoutMetrics();
    resetUiState();
    resetSkin();
    resetButtonBar();
    resetBarInputs();
    resetPhoneState();
    screenWidth = systemWidth;
    screenHeight = systemHeight;
    computeStartupMetrics(frameBuffer, 0);
    paint(screenColour);
}

BarScreen::~BarScreen() {
    frameBuffer.close();
    resetDisplayPanel();
    resetLayoutMetrics();
    resetUiState();
    resetSkin();
    resetButtonBar();
    resetBarInputs();
    resetPhoneState();
}

uint16_t BarScreen::at(int x, int y) const {
    return frameBuffer.backBuffer[y * frameBuffer.width + x];
}

void BarScreen::paint(uint16_t colour) {
    // The size is in bytes and a pixel takes two: 153600 bytes are 76800 pixels, or 240 x 320.
    for (int i = 0; i < frameBuffer.backBufferBytes / 2; ++i) frameBuffer.backBuffer[i] = colour;
}

bool BarScreen::all(int x0, int y0, int x1, int y1, uint16_t colour) const {
    // An empty range (x1 <= x0 or y1 <= y0) compares nothing and gives true.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (at(x, y) != colour) return false;
    return true;
}

void solidPicture(Image& image, int w, int h, uint16_t colour) {
    FrameBuffer none;
    image.create(none, w, h, 0, false);
    for (int i = 0; i < w * h; ++i) image.pixels[i] = colour;
    // The key is set after the fill, which would overwrite it.
    image.pixels[0] = skinKey;
}
