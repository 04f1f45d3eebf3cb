// The status bar: a translucent black band with the signal bars and operator on the left, the
// clock in the middle, and the status icons and battery on the right.
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "display/frame_buffer.h"
#include "status/phone_state.h"
#include "status/skin.h"

namespace {

// Status icon c of the strip at (x, y), logical pixels; codes beyond the strip's table draw
// nothing.
void drawIcon(int code, int x, int y, bool doubled) {
    if (code < 0 || code >= systemIconCount) return;
    if (doubled)
        systemIcons.drawTo2x(frameBuffer, x, y, systemIconWidth[code], 0, systemIconX[code], 0,
                             BlitMode::Keyed, 28);
    else
        systemIcons.drawTo(frameBuffer, x, y, systemIconWidth[code], 0, systemIconX[code], 0,
                           BlitMode::Keyed, 28);
}

void fill(int x1, int y1, int x2, int y2, int alpha) {
    fillRectTurned(x1, y1, x2, y2, alpha, displayAngle);
}

} // namespace

void drawTopBar() {
    // A hidden bar goes on being drawn until its fade has run down to 0.
    if (!barsShown && topBarFade == 0) return;
    const bool doubled = pixelDoubling;

    frameBuffer.select(&shadeBrush);
    fill(0, 0, frameWidth, doubled ? 32 : 16, topBarFade);

    drawIcon(0, batteryIconX, 0, doubled);
    operatorImage.drawTo(frameBuffer, doubled ? 2 * operatorX : operatorX, doubled ? 2 : 1, 0, 0, 0,
                         0, BlitMode::Keyed, 32);

    // An operatorX of 1 means that no operator name is shown, and then the signal bars are left
    // out as well.
    if (operatorX != 1) {
        frameBuffer.select(&signalBrush);
        int i = 0;
        // Each bar stands 4 pixels right of the one before and reaches 2 higher: bar 0 runs from y
        // 10 to 13, bar 4 from 2 to 13. Doubled screens use twice the step.
        for (; i < signalBars; ++i) {
            if (doubled)
                fill(8 * i, 20 - 4 * i, 8 * i + 5, 26, 28);
            else
                fill(4 * i, 10 - 2 * i, 4 * i + 3, 13, 28);
        }
        // Goes on from the same i, so the bars not reached keep a thin base line: with 3 signal
        // bars, these are bars 3 and 4.
        for (; i < 5; ++i) {
            if (doubled)
                fill(8 * i, 25, 8 * i + 5, 26, 28);
            else
                fill(4 * i, 12, 4 * i + 3, 13, 28);
        }
    }

    if (doubled)
        clockImage.drawTo(frameBuffer, (frameWidth - clockImage.width) / 2, 2, 0, 0, 0, 0,
                          BlitMode::Keyed, 32);
    else
        clockImage.drawTo(frameBuffer, clockCentreX - (clockImage.width >> 1), 1, 0, 0, 0, 0,
                          BlitMode::Keyed, 32);

    // A level above 100 is not a percentage and draws no fill.
    if (batteryLevel <= 100) {
        frameBuffer.select(&batteryBrush);
        // Integer arithmetic maps 0 to 100 percent onto 0 to 14 pixels: 50 gives 52 * 7 / 50 = 7,
        // and 100 gives 102 * 7 / 50 = 14.
        const int length = (batteryLevel + 2) * 7 / 50;
        // Pulse counts from 32 to 45 all draw at 32, so the fill rests at its strongest before the
        // next round.
        const int alpha = chargePulse < 32 ? chargePulse : 32;
        if (doubled)
            fill(2 * batteryFillX, 10, 2 * (batteryFillX + length), 22, alpha);
        else
            fill(batteryFillX, 5, batteryFillX + length, 11, alpha);
    }

    int x = batteryFillX;
    for (uint8_t code : statusIconSlots) {
        // An empty slot takes no room, so the icons close up. Code 0 can mean empty because icon 0
        // is the battery frame drawn above.
        if (code == 0 || code >= systemIconCount) continue;
        x -= systemIconWidth[code] + 2;
        drawIcon(code, x, 0, doubled);
    }

    // The fade moves after drawing, so a bar just shown is first drawn at 0 and reaches 15 three
    // draws later. The tests for exactly 15 and 0 rely on it staying a multiple of 5.
    if (barsShown) {
        if (topBarFade != 15) topBarFade += 5;
    } else if (topBarFade != 0) {
        topBarFade -= 5;
    }

    // Restarts at 3 after 45. Other charge states leave the pulse where it is.
    if (chargeState == 1) {
        ++chargePulse;
        if (chargePulse > 45) chargePulse = 3;
    }
}
