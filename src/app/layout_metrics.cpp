/*
 * Turns the frame buffer's size, the system's screen size and the display angle into the numbers
 * that drawing and hit-testing share. computeStartupMetrics comes first and settles the scale and
 * grid; computeLayout then places bars, buttons and labels, and has to run again after
 * displayAngle changes. Button positions are logical pixels, while the label and indicator
 * positions are already multiplied by pixelScale. Label positions also depend on the button sizes
 * and the label pictures, so those must be loaded before computeLayout.
 */
#include "app/layout_metrics.h"

#include "config/diagnostic_log.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "platform/display/display_settings.h"
#include "raster/image.h"

int frameWidth, frameHeight;
int pictureBoxWidth, pictureBoxHeight;
uint8_t pixelScale = 1;
bool pixelDoubling;
bool inputScaledFourThirds;
uint8_t gridColumns;
uint8_t cellWidth, cellHeight;
uint8_t thumbWidth, thumbHeight;
// The initial values here and in the next two lines are the unscaled sizes that
// computeStartupMetrics works from.
uint8_t fontHeight = 15;
uint8_t listRowHeight = 26;
uint8_t slideGap = 2;
int turnThirds[2];

int screenWidth, screenHeight;
// layoutAngle is the orientation that the stored sizes currently describe; computeLayout brings it
// up to displayAngle.
uint8_t displayAngle, layoutAngle;
int barTop, buttonY;
int buttonLeftX, buttonMiddleX, buttonRightX;
int dialogOkX, dialogCancelX;
int menuTop, menuRestTop;
int indicatorLeft, indicatorTop;
int batteryIconX, batteryFillX;
int clockCentreX, versionLineY;
int okLabelX, okLabelY;
int cancelLabelX, cancelLabelY;
int choiceCancelLabelX;
int quitLabelX, quitLabelY;
int menuLabelX, menuLabelY;
int portraitLabelX, portraitLabelY;
int landscapeLabelX, landscapeLabelY;

int buttonWidth, buttonHeight;
int menuEntryWidth, menuEntryHeight;

namespace {

// The orientation codes are 0, 1, 2 and 4, so 270 degrees is 4, not 3.
bool isQuarterTurn(int angle) {
    return angle == 1 || angle == 4;
}

// A label picture centred in the button whose left edge is buttonX (frame pixels).
int labelX(int buttonX, const Image& label) {
    // With scale 2, buttonX 10, a 70-pixel button and a 100-pixel label: 20 + (140 - 100) / 2 =
    // 40.
    return pixelScale * buttonX + (pixelScale * buttonWidth - label.width) / 2;
}

int labelY(const Image& label) {
    return pixelScale * buttonY + (pixelScale * buttonHeight - label.height) / 2;
}

} // namespace

uint8_t queryDisplayAngle() {
    // Zeroed first, so the angle reads as 0 if the call below writes nothing.
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    // CDS_TEST makes this a query; the display mode is not changed.
    ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    uint8_t angle = static_cast<uint8_t>(mode.dmDisplayOrientation & 0xFF);
    if (debugOn) logMessage(u"Angle=%d", angle);
    return angle;
}

void computeStartupMetrics(const FrameBuffer& fb, uint8_t angle) {
    // f and g are the width and height as shown: a 240 x 320 buffer at a quarter turn gives 320
    // and 240.
    int f = isQuarterTurn(displayAngle) ? fb.height : fb.width;
    int g = isQuarterTurn(displayAngle) ? fb.width : fb.height;
    frameWidth = f;
    frameHeight = g;
    pictureBoxWidth = isQuarterTurn(angle) ? g : f;
    pictureBoxHeight = isQuarterTurn(angle) ? f : g;
    if (f <= 320) {
        pixelScale = 1;
        gridColumns = static_cast<uint8_t>(f / 60);
        // The test avoids dividing by zero on a frame too narrow for one column. A width of 240
        // gives 4 columns of 60.
        cellWidth = cellHeight = static_cast<uint8_t>(gridColumns ? f / gridColumns : 0);
        thumbWidth = thumbHeight = static_cast<uint8_t>(cellWidth - 2);
        screenWidth = f;
        screenHeight = g;
        fontHeight = 15;
    } else {
        // screenWidth still holds the system's value here. On a 480-pixel frame, 360 means input
        // scaled by 4/3 and 240 means pixel doubling, where the logical size is kept; otherwise
        // the frame's own size is taken.
        int systemWidth = screenWidth;
        uint8_t s = 1;
        if (systemWidth == (f / 4) * 3) {
            inputScaledFourThirds = true;
            screenWidth = f;
            screenHeight = g;
        } else if (systemWidth == f / 2) {
            pixelDoubling = true;
            s = 2;
        } else {
            screenWidth = f;
            screenHeight = g;
        }
        pixelScale = s;
        gridColumns = static_cast<uint8_t>(f / 120);
        cellWidth = cellHeight = static_cast<uint8_t>(gridColumns ? f / gridColumns : 0);
        thumbWidth = thumbHeight = static_cast<uint8_t>(cellWidth - 4);
        // Scaled in place, so a second call needs resetLayoutMetrics first or the row height and
        // gap grow again.
        listRowHeight = static_cast<uint8_t>(listRowHeight * s);
        slideGap = static_cast<uint8_t>(slideGap * 2);
        fontHeight = static_cast<uint8_t>(15 * s);
    }
    turnThirds[0] = screenWidth - screenWidth / 3;
    turnThirds[1] = screenWidth / 3;
}

void computeLayout() {
    if (displayAngle != layoutAngle) {
        // Only a change between upright and sideways swaps the sizes; a half turn keeps them.
        // Recording the angle afterwards keeps a repeated call from swapping them back.
        if (isQuarterTurn(displayAngle) != isQuarterTurn(layoutAngle)) {
            int t = screenWidth;
            screenWidth = screenHeight;
            screenHeight = t;
            t = frameWidth;
            frameWidth = frameHeight;
            frameHeight = t;
        }
        layoutAngle = displayAngle;
    }
    const int w = screenWidth, h = screenHeight, s = pixelScale;
    barTop = h - 50;
    buttonY = h - 44;
    buttonLeftX = 10;
    buttonMiddleX = (w - buttonWidth) / 2;
    buttonRightX = w - buttonWidth - 10;
    dialogOkX = 30;
    dialogCancelX = w - buttonWidth - 30;
    menuTop = menuRestTop = h - 50;
    indicatorLeft = s * (w - 8);
    indicatorTop = s * (h - 8);
    batteryIconX = w - 22;
    batteryFillX = w - 19;
    clockCentreX = w >> 1;
    versionLineY = h - 13;
    okLabelX = labelX(dialogOkX, okImage);
    okLabelY = labelY(okImage);
    cancelLabelX = labelX(dialogCancelX, cancelImage);
    cancelLabelY = labelY(cancelImage);
    choiceCancelLabelX = labelX(buttonRightX, cancelImage);
    quitLabelX = labelX(buttonRightX, quitImage);
    quitLabelY = labelY(quitImage);
    menuLabelX = labelX(buttonMiddleX, ellipsisImage);
    menuLabelY = labelY(ellipsisImage);
    portraitLabelX = labelX(buttonLeftX, portraitImage);
    portraitLabelY = labelY(portraitImage);
    landscapeLabelX = labelX(buttonMiddleX, landscapeImage);
    landscapeLabelY = labelY(landscapeImage);
}

// Button positions and skin sizes are left alone. screenWidth and screenHeight become 0, so the
// system's size must be set again before computeStartupMetrics.
void resetLayoutMetrics() {
    frameWidth = frameHeight = pictureBoxWidth = pictureBoxHeight = 0;
    pixelScale = 1;
    pixelDoubling = inputScaledFourThirds = false;
    gridColumns = cellWidth = cellHeight = thumbWidth = thumbHeight = 0;
    fontHeight = 15;
    listRowHeight = 26;
    slideGap = 2;
    turnThirds[0] = turnThirds[1] = 0;
    screenWidth = screenHeight = 0;
    displayAngle = layoutAngle = 0;
}
