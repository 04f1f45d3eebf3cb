#include "screens/viewer.h"

#include <iterator>
#include <utility>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/wide_string.h"
#include "platform/window/cursor.h"
#include "screens/render_loop.h"
#include "screens/transitions.h"
#include "status/bar_inputs.h"
#include "status/button_bar.h"
#include "status/loaded_pictures.h"
#include "status/skin.h"

uint8_t currentSlot = 1, previousSlot = 0, nextSlot = 2;
int shownIndex = 0;
Image zoomSource;
Image zoomImage;
int baseWidth = 0, baseHeight = 0;
int maxZoomWidth = 0, maxZoomHeight = 0;
int zoomWidth = 0, zoomHeight = 0;
int panX = 0, panY = 0;
int minPanX = 0, minPanY = 0;
int zoomIndicatorLengthX = 0;

namespace {

void waitCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}
void arrowCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// The first zoom step's change: an even number near v / 32.
int firstZoomChange(int v) {
    return 2 * (v / 64);
}

// A limit from the room left between the frame and the picture: the centred position when
// the picture is narrower, otherwise the (negative) room itself.
int panLimit(int room) {
    return (room >> 1) > 0 ? (room >> 1) : room;
}

// A picture opened directly (handed over by a second start) takes the screen with nothing
// over it: a bar or menu left open would act on the new picture and list (a grid's sort entry
// re-sorting the list under the viewer), and a menu would be left sliding under hidden bars,
// which never moves it.
void closeOverlay() {
    overlayState = None;
    menuOpen = false;
    menuTop = menuRestTop;
}

void zoomFailed() {
    zoomSource.clear(true);
    zoomImage.clear(true);
    if (debugOn) logMessage(u"Zoom Failed");
}

void zoomIn() {
    if (zoomWidth == maxZoomWidth) return;
    if (zoomWidth < maxZoomWidth) {
        int d = zoomWidth >> 5;
        panX -= d;
        int w = zoomWidth + 2 * d;
        zoomWidth = w;
        int h = baseHeight * w / baseWidth;
        panY -= (h - zoomHeight) >> 1;
        zoomHeight = h;
        if (w >= maxZoomWidth) {
            panY -= (maxZoomHeight - h) >> 1;
            panX -= (maxZoomWidth - w) >> 1;
            zoomWidth = maxZoomWidth;
            zoomHeight = maxZoomHeight;
            zoomImage.copyFrom(zoomSource, 0, 0, 0, 0, 0);
        } else {
            zoomImage.scaleFrom(zoomSource, w, h);
        }
    }
    // Growing around the centre keeps a larger picture's offsets inside the new limits, but the
    // halves are rounded down: a picture smaller than the screen would drift off its centre,
    // so the offsets are held to the limits as after every other move.
    computePanLimits();
    panX = clampPan(panX, minPanX);
    panY = clampPan(panY, minPanY);
    computeZoomIndicators();
    renderFrame();
}

void zoomOut() {
    if (zoomWidth > 119 || zoomWidth > baseWidth) {
        int d = zoomWidth >> 5;
        int w = zoomWidth - 2 * d;
        panX += d;
        zoomWidth = w;
        int h = baseHeight * w / baseWidth;
        panY += (zoomHeight - h) >> 1;
        zoomHeight = h;
        zoomImage.scaleFrom(zoomSource, w, h);
    }
    computePanLimits();
    panX = clampPan(panX, minPanX);
    panY = clampPan(panY, minPanY);
    computeZoomIndicators();
    renderFrame();
}

} // namespace

bool decodeViewerPicture(Image& slot, const char16_t* path) {
    if (!slot.load(frameBuffer, path, 3, pictureBoxWidth, pictureBoxHeight, true)) {
        slot.clear(false);
        return false;
    }
    if (pictureAngle != 0) slot.rotateQuarter(pictureAngle);
    return true;
}

void renderPictureName(const char16_t* path) {
    if (!pictureNameImage.renderText(frameBuffer, 12 * pixelScale, 400, 0xFFFFFF, path, 0, 0, 0, 0,
                                     0)) {
        pictureNameImage.clear(false);
    }
}

const char16_t* shownPicturePath() {
    if (shownIndex < 0 || shownIndex >= pictureCount || shownEntry == fileList.end()) return u"";
    return shownEntry->path.c_str();
}

void openPictureInViewer() {
    const size_t n = wideLength(pictureToOpen);
    const std::u16string_view wanted(pictureToOpen, n);
    waitCursor();
    int i = 0;
    FileList::iterator entry = fileList.begin();
    for (; entry != fileList.end() && i < pictureCount; ++entry, ++i) {
        if (entry->path.size() >= n &&
            wideEqualsNoCase(std::u16string_view(entry->path).substr(0, n), wanted)) {
            break;
        }
    }
    if (entry == fileList.end() || i >= pictureCount) {
        // A name that matches no picture opens the first one; an empty folder stays in the grid.
        if (pictureCount == 0 || fileList.empty()) {
            arrowCursor();
            // A viewer over a list that was read anew and found empty has nothing left to show
            // (its picture and index belong to the old list): it gives way to the grid.
            if (uiState == Viewer || uiState == Zoom) {
                closeOverlay();
                listOffset = 0;
                zoomWidth = zoomHeight = 0;
                returnToGrid();
            }
            return;
        }
        entry = fileList.begin();
        i = 0;
    }
    shownEntry = entry;
    shownIndex = i;
    currentSlot = 1;
    previousSlot = 0;
    nextSlot = 2;
    if (i == 0) {
        viewerSlots[0].create(frameBuffer, 0, 0, 0, false);
    } else {
        decodeViewerPicture(viewerSlots[0], std::prev(entry)->path.c_str());
    }
    decodeViewerPicture(viewerSlots[1], entry->path.c_str());
    renderPictureName(pictureToOpen);
    if (i + 1 < pictureCount) {
        decodeViewerPicture(viewerSlots[2], std::next(entry)->path.c_str());
    } else {
        viewerSlots[2].create(frameBuffer, 0, 0, 0, false);
    }
    arrowCursor();

    listOffset = 0;
    coastX = coastY = 0.0;
    coastTimeX = coastTimeY = 0;
    barsShown = barsVisible = false;
    topBarFade = 0;
    bottomBarFade = 0;
    pressedCell.set = false;
    zoomWidth = zoomHeight = 0;
    panX = panY = 0;
    closeOverlay();
    uiState = Viewer;
}

void startZoom(int key) {
    if (debugOn) logMessage(u"Start Zoom");
    waitCursor();
    Image& slot = viewerSlots[currentSlot];
    baseWidth = slot.width;
    baseHeight = slot.height;
    zoomImage.clear(true);
    zoomSource.clear(true);
    maxZoomWidth = maxZoomLevel * baseWidth;
    maxZoomHeight = maxZoomLevel * baseHeight;
    // The kept source is unturned: a quarter-turned picture is rendered with its sides swapped.
    const bool quarter = pictureAngle == 1 || pictureAngle == 4;
    const int w = quarter ? maxZoomHeight : maxZoomWidth;
    const int h = quarter ? maxZoomWidth : maxZoomHeight;
    // An empty slot (a picture that could not be decoded) has nothing to zoom.
    bool rendered = baseWidth > 0 && baseHeight > 0 &&
                    zoomSource.renderSource(frameBuffer, slot, w, h, 0, 0, w, h, 0);
    arrowCursor();
    if (!rendered) {
        zoomFailed();
        return;
    }
    if (pictureAngle != 0) zoomSource.rotateQuarter(pictureAngle);
    if (!zoomImage.reserveFor(zoomSource)) {
        zoomFailed();
        return;
    }
    int zw, zh;
    if (key == 38) {
        zw = baseWidth + firstZoomChange(baseWidth);
        zh = baseHeight + firstZoomChange(baseHeight);
    } else {
        zw = baseWidth - firstZoomChange(baseWidth);
        zh = baseHeight - firstZoomChange(baseHeight);
    }
    uiState = Zoom;
    indicatorFade = 0;
    zoomWidth = zw;
    zoomHeight = zh;
    zoomImage.scaleFrom(zoomSource, zw, zh);
    int dx = frameWidth - zoomImage.width;
    int dy = frameHeight - zoomImage.height;
    minPanX = panLimit(dx);
    minPanY = panLimit(dy);
    panX = dx >> 1;
    panY = dy >> 1;
    computeZoomIndicators();
    if (debugOn) logMessage(u"Zoom buffered");
}

void zoomStep(int key) {
    if (baseWidth <= 0) return;
    if (key == 38)
        zoomIn();
    else if (key == 40)
        zoomOut();
}

void leaveZoom() {
    // The plain viewer shows the picture unmoved; the exports crop it from these offsets.
    zoomWidth = zoomHeight = 0;
    panX = panY = 0;
    uiState = Viewer;
}

int clampPan(int pan, int limit) {
    if (limit > 0) return limit;
    if (pan > 0) return 0;
    if (pan < limit) return limit;
    return pan;
}

void computePanLimits() {
    minPanX = panLimit(frameWidth - zoomImage.width);
    minPanY = panLimit(frameHeight - zoomImage.height);
}

void computeZoomIndicators() {
    zoomIndicatorLengthX =
        zoomImage.width > screenWidth ? frameWidth * frameWidth / zoomImage.width : 0;
    scrollIndicatorLength =
        zoomImage.height > screenHeight ? frameHeight * frameHeight / zoomImage.height : 0;
}

void returnToGrid() {
    if (thumbnailPassDeferred.load() != 0 && pictureToOpen[0] != 0 && pictureCount != 0) {
        thumbnailPassDeferred.store(0);
        startThumbnailPass();
    }
    coastY = 0.0;
    coastTimeY = 0;
    overscrolled = false;
    uiState = Grid;
    slidePictures(gridImage, viewerSlots[currentSlot], 0,
                  (listOffset - screenHeight / 2) * pixelScale, 0, 0, 2, false, 15, false);
    scrollIndicatorLength = gridIndicatorLength;
    barsVisible = barsShown = true;
}

void resetViewer() {
    currentSlot = 1;
    previousSlot = 0;
    nextSlot = 2;
    shownIndex = 0;
    zoomSource.clear(true);
    zoomImage.clear(true);
    baseWidth = baseHeight = maxZoomWidth = maxZoomHeight = 0;
    zoomWidth = zoomHeight = 0;
    panX = panY = minPanX = minPanY = 0;
    zoomIndicatorLengthX = 0;
}
