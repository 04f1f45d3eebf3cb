// The layout values every screen draws and hit-tests with: screen and frame sizes, the scale
// between them, the grid geometry, text height, and the bars' button and label positions.
#pragma once

#include <cstdint>

struct FrameBuffer;

// Fixed at start-up.
extern int frameWidth, frameHeight; // frame pixels, as the screen shows them
extern int pictureBoxWidth, pictureBoxHeight;
extern uint8_t pixelScale; // 1, or 2 when every logical pixel is 2 x 2 frame pixels
extern bool pixelDoubling;
extern bool inputScaledFourThirds;
extern uint8_t gridColumns;
extern uint8_t cellWidth, cellHeight;
extern uint8_t thumbWidth, thumbHeight;
extern uint8_t fontHeight;
extern uint8_t listRowHeight;
extern uint8_t slideGap;
extern int turnThirds[2]; // {W - W / 3, W / 3}

// Recomputed when the display turns.
extern int screenWidth, screenHeight; // logical pixels
extern uint8_t displayAngle, layoutAngle;
extern int barTop, buttonY;
extern int buttonLeftX, buttonMiddleX, buttonRightX;
extern int dialogOkX, dialogCancelX;
extern int menuTop, menuRestTop;
extern int indicatorLeft, indicatorTop;
extern int batteryIconX, batteryFillX;
extern int clockCentreX, versionLineY;
extern int okLabelX, okLabelY;
extern int cancelLabelX, cancelLabelY;
extern int choiceCancelLabelX;
extern int quitLabelX, quitLabelY;
extern int menuLabelX, menuLabelY;
extern int portraitLabelX, portraitLabelY;
extern int landscapeLabelX, landscapeLabelY;

// The skin's button sizes (set when the skin loads).
extern int buttonWidth, buttonHeight;
extern int menuEntryWidth, menuEntryHeight;

// The system's current display orientation code.
uint8_t queryDisplayAngle();
// The start-up values from the opened frame buffer, the system's screen size (screenWidth x
// screenHeight on entry), displayAngle and the picture angle.
void computeStartupMetrics(const FrameBuffer& fb, uint8_t pictureAngle);
void computeLayout();
// Every value back to its state before start-up (for a fresh start in tests).
void resetLayoutMetrics();
