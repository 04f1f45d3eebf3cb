/*
 * Animates the changes between pictures: slides to a neighbour, a bounce at either end of the
 * list, and quarter turns of the fitted or the zoomed picture. Three viewer slots hold the
 * previous, shown and next picture; a page turn slides first, then rotates the slot numbers and
 * decodes the one new neighbour. A turn swaps the sides of the picture box and steps pictureAngle,
 * and the file is decoded again when the turned size no longer suits the frame. The animations
 * block their caller, composing and presenting each frame themselves, and slides, bounces and
 * reloads stop the frame timer meanwhile.
 */
#include "screens/transitions.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/clock.h"
#include "platform/window/cursor.h"
#include "platform/window/message.h"
#include "raster/image.h"
#include "screens/render_loop.h"
#include "screens/viewer.h"
#include "status/button_bar.h"
#include "status/loaded_pictures.h"
#include "status/skin.h"

// Set by a turn and cleared by the next page turn, which reloads the picture it brings in, since
// that slot was decoded before the turn.
bool pictureAngleChanged = false;

namespace {

void stopFrameTimer() {
    KillTimer(mainWindow, frameTimerId);
}
// The frame timer belongs to the program's window; without one there is no timer to restart.
void startFrameTimer() {
    if (mainWindow != nullptr) SetTimer(mainWindow, frameTimerId, 45, nullptr);
}

// gridImage is drawn into by the thumbnail worker; every other picture is the main thread's.
void drawPicture(Image& image, int x, int y) {
    if (&image == &gridImage) {
        // The lock covers a single draw, so the worker can go on during the pauses between the
        // frames of a slide.
        std::lock_guard<std::mutex> lock(gridImageLock);
        image.drawTo(frameBuffer, x, y, 0, 0, 0, 0, BlitMode::Copy, 32);
    } else {
        image.drawTo(frameBuffer, x, y, 0, 0, 0, 0, BlitMode::Copy, 32);
    }
}

void beginBlackFrame() {
    frameBuffer.beginDraw();
    frameBuffer.clear(0);
}

// Closes what beginBlackFrame opened. The bars are drawn last so that they lie over the moving
// picture.
void finishFrame() {
    drawTopBar();
    drawBottomBar();
    frameBuffer.endDraw();
    frameBuffer.present();
}

void stopCoasting() {
    coastX = coastY = 0.0;
    coastTimeX = coastTimeY = 0;
}

// The picture is loaded for the box as it stands and turned afterwards, so pictureBoxWidth and
// pictureBoxHeight must already be swapped for the new angle. A failed load leaves the slot
// cleared, not holding the former picture.
void decodeTurned(uint8_t slot, uint8_t angle, const char16_t* path) {
    Image& image = viewerSlots[slot];
    if (!image.load(frameBuffer, path, 3, pictureBoxWidth, pictureBoxHeight, true)) {
        image.clear(false);
        return;
    }
    // Angle 0 would only copy the picture onto itself through two walks over memory.
    if (angle != 0) image.rotateQuarter(angle);
}

// A mouse message that queued up during a decode would act on the new picture: one is
// dropped.
void dropOneMouseMessage() {
    MSG message;
    // GetMessageW waits when nothing matches, so it is called only after the peek, with the same
    // filter, has found a message.
    if (PeekMessageW(&message, mainWindow, 0x200, 0x20D, PM_NOREMOVE))
        GetMessageW(&message, mainWindow, 0x200, 0x20D);
}

void decodeNeighbour(uint8_t slot, const char16_t* path) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    decodeViewerPicture(viewerSlots[slot], path);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    dropOneMouseMessage();
}

void afterPageTurn() {
    if (pictureAngleChanged) {
        pictureAngleChanged = false;
        reloadSlot(currentSlot, pictureAngle, shownPicturePath());
    }
}

// One intermediate angle of an animated turn, centred, then a short pause.
void presentTurnStep(const Image& slotPicture, int degrees) {
    // zoomSource serves as scratch space here and loses its former contents. Each step turns the
    // untouched slot picture, so sampling losses do not add up.
    zoomSource.rotateFrom(slotPicture, degrees, 0);
    beginBlackFrame();
    zoomSource.drawTo(frameBuffer, (frameWidth - zoomSource.width) >> 1,
                      (frameHeight - zoomSource.height) >> 1, 0, 0, 0, 0, BlitMode::Copy, 32);
    finishFrame();
    Sleep(10);
}

// The two steps are only shown; the slot itself is turned once, exactly, by rotateQuarter. The
// turned slot is not presented here, which is left to the caller's reload or a later frame.
void turnSlot(uint8_t slot, int firstDegrees, int secondDegrees, int code, bool clockwise) {
    Image& image = viewerSlots[slot];
    presentTurnStep(image, firstDegrees);
    presentTurnStep(image, secondDegrees);
    image.rotateQuarter(code);
    std::swap(pictureBoxWidth, pictureBoxHeight);
    pictureAngle = clockwise ? angleClockwise(pictureAngle) : angleAnticlockwise(pictureAngle);
    pictureAngleChanged = true;
    storeLastAngle();
    barsShown = barsVisible = false;
}

// Small means below the frame on both sides, large means above it on at least one. A picture that
// touches the frame on one side and fits on the other is neither.
bool smallerThanFrame(const Image& image) {
    return image.width < frameWidth && image.height < frameHeight;
}
bool largerThanFrame(const Image& image) {
    return image.width > frameWidth || image.height > frameHeight;
}

// A picture that no longer fits after a turn, or that became small after being full size, is
// decoded again for its new box.
bool needsRedecode(bool wasSmall) {
    // wasSmall must be taken before the turn. In a 320 x 480 frame, 320 x 240 turns into 240 x
    // 320, which is suddenly small, and 320 x 400 into 400 x 320, which is too wide; both are
    // decoded again. A 100 x 200 picture was small before and stays as it is.
    const Image& image = viewerSlots[currentSlot];
    return (!wasSmall && smallerThanFrame(image)) || largerThanFrame(image);
}

// The side of the press decides the sense of the turn, so the picture follows the finger: down on
// the right or up on the left is clockwise. A press between the two limits turns nothing.
void turnOnFlick(bool down) {
    bool wasSmall = smallerThanFrame(viewerSlots[currentSlot]);
    const int x = pressX;
    bool turned = true;
    if (x > turnThirds[0]) {
        if (down)
            turnSlotClockwise(currentSlot);
        else
            turnSlotAnticlockwise(currentSlot);
    } else if (x < turnThirds[1]) {
        if (down)
            turnSlotAnticlockwise(currentSlot);
        else
            turnSlotClockwise(currentSlot);
    } else {
        turned = false;
    }
    if (turned && needsRedecode(wasSmall))
        reloadSlot(currentSlot, pictureAngle, shownPicturePath());
    stopCoasting();
}

void turnZoom(int code, bool clockwise) {
    bool wasSmall = smallerThanFrame(viewerSlots[currentSlot]);
    // The slot picture and both zoom pictures are turned together, so that all three agree with
    // pictureAngle.
    viewerSlots[currentSlot].rotateQuarter(code);
    zoomImage.rotateQuarter(code);
    zoomSource.rotateQuarter(code);
    std::swap(pictureBoxWidth, pictureBoxHeight);
    pictureAngle = clockwise ? angleClockwise(pictureAngle) : angleAnticlockwise(pictureAngle);
    pictureAngleChanged = true;
    storeLastAngle();
    barsShown = barsVisible = false;
    // The quiet reload renders no frame, because the zoom sizes and pan values still belong to the
    // unturned view.
    if (needsRedecode(wasSmall)) reloadSlotQuietly(currentSlot, pictureAngle, shownPicturePath());
    // The zoom sizes turn with the picture, so the next step keeps the turned aspect ratio.
    std::swap(zoomWidth, zoomHeight);
    std::swap(baseWidth, baseHeight);
    std::swap(maxZoomWidth, maxZoomHeight);
    computePanLimits();
    // The view keeps its centre.
    int oldX = panX, oldY = panY;
    panX = clampPan(oldY + (frameWidth - frameHeight) / 2, minPanX);
    panY = clampPan(oldX + (frameHeight - frameWidth) / 2, minPanY);
    computeZoomIndicators();
}

} // namespace

// The codes 0, 1, 2 and 4 stand for 0, 90, 180 and 270 degrees clockwise, the same codes
// rotateQuarter takes. The default closes the circle from 4 to 0 and also maps an unknown code to
// 0.
uint8_t angleClockwise(uint8_t angle) {
    switch (angle) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

uint8_t angleAnticlockwise(uint8_t angle) {
    switch (angle) {
    case 0:
        return 4;
    case 4:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

// first is the left picture and second the right one: direction 1 brings second in from the right,
// direction 2 brings first in from the left. A coordinate of 0 means "work it out": centred, with
// the arriving picture a frame width plus slideGap further out.
void slidePictures(Image& first, Image& second, int firstX, int firstY, int secondX, int secondY,
                   int direction, bool moveHighlight, uint8_t frameDelay, bool fast) {
    stopFrameTimer();
    const int w = frameWidth;
    const int h = frameHeight;
    const int frames = fast ? 4 : 8;
    const int step = w / frames;
    if (firstX == 0) firstX = ((w - first.width) >> 1) - (direction == 2 ? slideGap + w : 0);
    if (secondX == 0) secondX = ((w - second.width) >> 1) + (direction == 1 ? slideGap + w : 0);
    if (firstY == 0) firstY = (h - first.height) >> 1;
    if (secondY == 0) secondY = (h - second.height) >> 1;

    if (direction == 1) {
        const int centre = (w - second.width) >> 1;
        for (int i = 0; i < frames; ++i) {
            Sleep(frameDelay);
            secondX = std::max(secondX - step, centre);
            firstX -= step;
            // The steps do not cover slideGap or the remainder of w / frames, so the last frame
            // jumps to the centre. With w = 320, a gap of 20 and 8 frames, the picture would
            // otherwise stop 20 pixels short.
            if (i == frames - 1) secondX = centre;
            beginBlackFrame();
            if (secondX != centre) drawPicture(first, firstX, firstY);
            drawPicture(second, secondX, secondY);
            if (moveHighlight) {
                // pressedCell itself is moved along with the leaving picture and keeps its shifted
                // position after the slide.
                pressedCell.left -= step;
                pressedCell.right -= step;
                frameBuffer.select(&shadeBrush);
                fillRectTurned(pressedCell.left, pressedCell.top, pressedCell.right,
                               pressedCell.bottom, 15, displayAngle);
            }
            finishFrame();
            if (secondX == centre) break;
        }
    } else if (direction == 2) {
        const int centre = (w - first.width) >> 1;
        for (int i = 0; i < frames; ++i) {
            Sleep(frameDelay);
            // Mirrors the branch above: firstX grows towards the centre, so min stops it there.
            firstX = std::min(firstX + step, centre);
            secondX += step;
            if (i == frames - 1) firstX = centre;
            beginBlackFrame();
            if (firstX != centre) drawPicture(second, secondX, secondY);
            drawPicture(first, firstX, firstY);
            finishFrame();
            if (firstX == centre) break;
        }
    }
    startFrameTimer();
}

void showNextPicture(bool fast) {
    if (shownIndex + 1 >= pictureCount) {
        bounceAtEnd(currentSlot, 1);
    } else {
        barsShown = barsVisible = false;
        slidePictures(viewerSlots[currentSlot], viewerSlots[nextSlot], shownPictureX, 0, 0, 0, 1,
                      false, 15, fast);
        // The slots change roles instead of copying pictures. From previous 0, current 1, next 2
        // they become 1, 2, 0, and the slot that held the old previous picture is free for the new
        // next one.
        currentSlot = static_cast<uint8_t>((currentSlot + 1) % 3);
        previousSlot = static_cast<uint8_t>((previousSlot + 1) % 3);
        nextSlot = static_cast<uint8_t>((nextSlot + 1) % 3);
        ++shownIndex;
        ++shownEntry;
        renderPictureName(shownPicturePath());
        if (shownIndex + 1 < pictureCount) {
            decodeNeighbour(nextSlot, std::next(shownEntry)->path.c_str());
        } else {
            // Past the last picture the reused slot is emptied, or it would keep a picture from
            // two places back.
            viewerSlots[nextSlot].clear(false);
        }
        afterPageTurn();
    }
    stopCoasting();
}

void showPreviousPicture(bool fast) {
    if (shownIndex <= 0) {
        bounceAtEnd(currentSlot, 2);
    } else {
        barsShown = barsVisible = false;
        slidePictures(viewerSlots[previousSlot], viewerSlots[currentSlot], 0, 0, shownPictureX, 0,
                      2, false, 15, fast);
        // Adding 2 modulo 3 steps back by one without going below zero.
        currentSlot = static_cast<uint8_t>((currentSlot + 2) % 3);
        previousSlot = static_cast<uint8_t>((previousSlot + 2) % 3);
        nextSlot = static_cast<uint8_t>((nextSlot + 2) % 3);
        --shownIndex;
        --shownEntry;
        renderPictureName(shownPicturePath());
        if (shownIndex >= 1) {
            decodeNeighbour(previousSlot, std::prev(shownEntry)->path.c_str());
        } else {
            viewerSlots[previousSlot].clear(false);
        }
        afterPageTurn();
    }
    stopCoasting();
}

void bounceAtEnd(uint8_t slot, int direction) {
    stopFrameTimer();
    Image& image = viewerSlots[slot % viewerSlotCount];
    const int step = frameWidth / 10;
    int d = direction == 1 ? step : -step;
    // Fixed before d changes sign. With a frame width of 320 and direction 1 the offsets run 32,
    // 64, 96, 128, 96, 64, 32, 0, so the picture ends where it began.
    const int turningPoint = 4 * d;
    const int x0 = (frameWidth - image.width) >> 1;
    const int y = (frameHeight - image.height) >> 1;
    int offset = 0;
    for (int i = 0; i < 8; ++i) {
        Sleep(15);
        offset += d;
        if (offset == turningPoint) d = -d;
        beginBlackFrame();
        image.drawTo(frameBuffer, x0 + offset, y, 0, 0, 0, 0, BlitMode::Copy, 32);
        finishFrame();
    }
    startFrameTimer();
}

void turnOnDownFlick() {
    turnOnFlick(true);
}
void turnOnUpFlick() {
    turnOnFlick(false);
}

void turnSlotClockwise(uint8_t slot) {
    turnSlot(slot % viewerSlotCount, 30, 60, 1, true);
}
// 330 and 300 degrees are 30 and 60 degrees anticlockwise, and code 4 completes the quarter turn.
void turnSlotAnticlockwise(uint8_t slot) {
    turnSlot(slot % viewerSlotCount, 330, 300, 4, false);
}

void turnZoomClockwise() {
    turnZoom(1, true);
}
void turnZoomAnticlockwise() {
    turnZoom(4, false);
}

// The first frame shows the slot as it is while the decode blocks, the second shows the result.
void reloadSlot(uint8_t slot, uint8_t angle, const char16_t* path) {
    stopFrameTimer();
    renderFrame();
    decodeTurned(slot % viewerSlotCount, angle, path);
    renderFrame();
    startFrameTimer();
}

void reloadSlotQuietly(uint8_t slot, uint8_t angle, const char16_t* path) {
    decodeTurned(slot % viewerSlotCount, angle, path);
}
