#include "screens/render_loop.h"

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/window/window.h"
#include "status/button_bar.h"
#include "status/skin.h"

namespace {

double creditOffset = 30.0;
uint8_t indicatorFade = 0;

// The list's scroll indicator, shown while the list moves and faded in and out over 12 frames.
void drawListIndicator() {
    if (indicatorFade != 0 && scrollIndicatorLength != 0 && listDragMinOffset != 0) {
        frameBuffer.select(&shadeBrush);
        int centre = frameHeight * listOffset / listDragMinOffset;
        int half = scrollIndicatorLength / 2;
        fillRectTurned(indicatorLeft, centre - half, frameWidth,
                       centre - half + scrollIndicatorLength, indicatorFade, displayAngle);
    }
    if (dragging || coastY != 0.0) {
        if (indicatorFade < 12) ++indicatorFade;
    } else if (indicatorFade > 0) {
        --indicatorFade;
    }
}

// The pressed thumbnail or folder row, darkened over everything.
void drawPressHighlight() {
    const PressRect* rect = pressedCell.set ? &pressedCell : pressedRow.set ? &pressedRow : nullptr;
    if (rect == nullptr) return;
    frameBuffer.select(&shadeBrush);
    fillRectTurned(rect->left, rect->top, rect->right, rect->bottom, 15, displayAngle);
}

// The version text under the button bar: it rests at the left edge for 60 list frames, then
// moves left by half a pixel a frame until half of it has left the screen.
void drawCreditText() {
    double x = creditOffset < 0.0 ? creditOffset : 0.0;
    int drawX = pixelDoubling ? static_cast<int>(2 * x) : static_cast<int>(x);
    creditImage.drawTo(frameBuffer, drawX, pixelScale * (screenHeight - 13), 0, 0, 0, 0,
                       BlitMode::Keyed, bottomBarFade);
    if (creditOffset > -(screenWidth / 2)) creditOffset -= 0.5;
}

// The list screen: the folder list or the grid, from gridImage, with the bars.
void drawListScreen() {
    int y = pixelDoubling ? 2 * listOffset - screenHeight : listOffset - screenHeight / 2;
    {
        std::lock_guard<std::mutex> lock(gridImageLock);
        gridImage.drawTo(frameBuffer, 0, y, 0, 0, 0, 0, BlitMode::Copy, 32);
    }
    drawListIndicator();
    drawTopBar();
    drawBottomBar();
    drawCreditText();
}

} // namespace

void renderFrame() {
    frameBuffer.beginDraw();
    if (uiState == FolderList || uiState == Grid) {
        drawListScreen();
        drawPressHighlight();
    } else if (uiState == Viewer || uiState == Zoom) {
        frameBuffer.clear(0);
        drawTopBar();
        drawBottomBar();
    }
    frameBuffer.endDraw();
    frameBuffer.present();
}

void resumeScreens() {
    if (firstActivation) {
        firstActivation = false;
        if (pictureCount != 0) startThumbnailPass();
    }
    drawListScreen();
    frameBuffer.fadeIn(3 * pixelScale);
    SetAllTimer();
}

void minimizeWithFade() {
    frameBuffer.fadeOut(pixelDoubling ? 3 : 1);
    frameBuffer.suspend();
    ShowWindow(mainWindow, SW_MINIMIZE);
}

bool handleCornerTap(int x, int y) {
    if (y < 20 && x > screenWidth - 20) {
        minimizeWithFade();
        return true;
    }
    return false;
}
