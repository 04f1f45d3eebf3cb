#include "screens/render_loop.h"

#include <algorithm>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/window/window.h"
#include "screens/viewer.h"
#include "status/button_bar.h"
#include "status/loaded_pictures.h"
#include "status/skin.h"

uint8_t indicatorFade = 0;
int shownPictureX = 0;

namespace {

double creditOffset = 30.0;

void fadeIndicator(bool moving) {
    if (moving) {
        if (indicatorFade < 12) ++indicatorFade;
    } else if (indicatorFade > 0) {
        --indicatorFade;
    }
}

// The list's scroll indicator, shown while the list moves and faded in and out over 12 frames.
void drawListIndicator() {
    if (indicatorFade != 0 && scrollIndicatorLength != 0 && listDragMinOffset != 0) {
        frameBuffer.select(&shadeBrush);
        int centre = frameHeight * listOffset / listDragMinOffset;
        int half = scrollIndicatorLength / 2;
        fillRectTurned(indicatorLeft, centre - half, frameWidth,
                       centre - half + scrollIndicatorLength, indicatorFade, displayAngle);
    }
    fadeIndicator(dragging || coastY != 0.0);
}

// The zoomed picture's two indicators show which part of it is on screen.
void drawZoomIndicators() {
    if (indicatorFade != 0 && zoomImage.width > 0 && zoomImage.height > 0) {
        frameBuffer.select(&shadeBrush);
        int ey = frameHeight * panY / zoomImage.height;
        fillRectTurned(indicatorLeft, -ey, frameWidth, scrollIndicatorLength - ey, indicatorFade,
                       displayAngle);
        int ex = frameWidth * panX / zoomImage.width;
        fillRectTurned(-ex, indicatorTop, zoomIndicatorLengthX - ex, frameHeight, indicatorFade,
                       displayAngle);
    }
    fadeIndicator(dragging || coastX != 0.0 || coastY != 0.0);
}

void drawViewerScreen() {
    frameBuffer.clear(0);
    Image& picture = viewerSlots[currentSlot];
    int x = (frameWidth - picture.width) >> 1;
    int y = (frameHeight - picture.height) >> 1;
    picture.drawTo(frameBuffer, x, y, 0, 0, 0, 0, BlitMode::Copy, 32);
    shownPictureX = x;
    drawTopBar();
    drawBottomBar();
}

void drawZoomScreen() {
    frameBuffer.clear(0);
    zoomImage.drawTo(frameBuffer, panX, panY, 0, 0, 0, 0, BlitMode::Copy, 32);
    drawZoomIndicators();
    drawTopBar();
    drawBottomBar();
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

void composeFrame() {
    frameBuffer.beginDraw();
    if (uiState == FolderList || uiState == Grid) {
        drawListScreen();
        drawPressHighlight();
    } else if (uiState == Viewer) {
        drawViewerScreen();
    } else if (uiState == Zoom) {
        drawZoomScreen();
    }
    frameBuffer.endDraw();
}

void renderFrame() {
    composeFrame();
    frameBuffer.present();
}

void resumeScreens() {
    if (firstActivation) {
        firstActivation = false;
        if (pictureToOpen[0] != 0) {
            // The picture named at start opens first; the grid's first pass waits for the way
            // back to the grid.
            openPictureInViewer();
            SetAllTimer();
            thumbnailPassDeferred.store(1);
            return;
        }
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

void removeGridCell(int index) {
    const int c = gridColumns;
    if (c <= 0 || index < 0) return;
    const int top = pixelScale * (screenHeight / 2 + 50);
    const int next = index + 1;
    const int nextRow = next / c;
    const int row = index / c;
    const int srcX = pixelScale + (next - nextRow * c) * cellWidth;
    const int srcY = top + nextRow * cellHeight;
    std::lock_guard<std::mutex> lock(gridImageLock);
    // The last column's cell reaches past the picture's right edge; only what the picture
    // holds is moved, so no unset pixels are drawn into the grid.
    const int width = std::min<int>(cellWidth, gridImage.width - srcX);
    const int height = std::min<int>(cellHeight, gridImage.height - srcY);
    if (width <= 0 || height <= 0) return;
    Image cell;
    if (!cell.copyFrom(gridImage, width, height, srcX, srcY, 0)) return;
    gridImage.drawImage(frameBuffer, cell, pixelScale + (index - row * c) * cellWidth,
                        top + row * cellHeight, 0, 0, 0, 0, BlitMode::Copy, 32);
}
