#include "actions/delete_picture.h"

#include <iterator>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "config/diagnostic_log.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/gdi/gdi.h"
#include "platform/wide_string.h"
#include "screens/render_loop.h"
#include "screens/transitions.h"
#include "screens/viewer.h"
#include "status/loaded_pictures.h"
#include "status/skin.h"

const char16_t* const deletionFailedFormat = u"Deletion Failed - %s";

namespace {

constexpr uint32_t titleColour = 0x0A0A0A;
constexpr uint32_t titleBackground = 0xC8C8C8;

// The grid's title as the list loading draws it.
void drawGridTitle(const char16_t* title) {
    if (workImage.renderText(frameBuffer, fontHeight, 400, titleColour, title,
                             DT_CENTER | DT_WORDBREAK, frameWidth - 10, frameHeight, 0,
                             titleBackground)) {
        int y = frameHeight / 2 + 25 * pixelScale + (listRowHeight / 2 - workImage.height) / 2;
        gridImage.drawImage(frameBuffer, workImage, 0, y, 0, 0, 0, 0, BlitMode::Keyed, 32);
    }
}

bool loadNullPicture(Image& slot, const char16_t* nullPath) {
    return slot.load(frameBuffer, nullPath, 3, pictureBoxWidth, pictureBoxHeight, true);
}

// Every slot lets go of its picture file: the current slot shows the null picture, the
// neighbours keep their pixels over the null picture's kept source.
void releaseViewerFiles() {
    char16_t nullPath[MAX_PATH];
    if (formatWide(nullPath, MAX_PATH, u"%s\\%s", programFolder, u"gfx\\null.png") < 0) return;
    loadNullPicture(viewerSlots[currentSlot], nullPath);
    for (uint8_t slot : {nextSlot, previousSlot}) {
        Image& image = viewerSlots[slot];
        const bool held = image.pixels != nullptr && image.width > 0 && image.height > 0;
        if (held && !workImage.copyFrom(image, 0, 0, 0, 0, 0)) {
            // Without a copy the neighbour cannot be kept; it is decoded again on the next page.
            image.clear(false);
            continue;
        }
        loadNullPicture(image, nullPath);
        if (!held || !image.copyFrom(workImage, 0, 0, 0, 0, 0)) image.clear(false);
    }
}

// The empty grid as the list loading makes it for a folder without pictures.
void drawEmptyGrid() {
    std::lock_guard<std::mutex> lock(gridImageLock);
    gridImage.scaleFrom(backgroundSkin, frameWidth, static_cast<int>(frameHeight * 1.5));
    drawGridTitle(gridFolder);
    gridImage.drawImage(frameBuffer, noPictureImage, 8 * pixelScale,
                        pixelScale * (screenHeight / 2 + 55), 0, 0, 0, 0, BlitMode::Keyed, 32);
}

// The title band painted over with plain background, then the title with the new count.
void repaintGridTitle() {
    std::lock_guard<std::mutex> lock(gridImageLock);
    if (workImage.copyFrom(gridImage, frameWidth, 50 * pixelScale, 0, 0, 0)) {
        gridImage.drawImage(frameBuffer, workImage, 0, frameHeight / 2, 0, 0, 0, 0, BlitMode::Copy,
                            32);
    }
    char16_t title[MAX_PATH + 16];
    if (formatWide(title, MAX_PATH + 16, u"%s (%d)", gridFolder, pictureCount) >= 0)
        drawGridTitle(title);
}

// The shown picture's slot takes its kept source from its own file again: the null picture's
// source must not stand in for it when the picture is later cropped or zoomed.
void redecodeShownNeighbourhood() {
    if (pictureCount == 0 || shownEntry == fileList.end()) return;
    decodeViewerPicture(viewerSlots[currentSlot], shownEntry->path.c_str());
    if (shownIndex + 1 < pictureCount)
        decodeViewerPicture(viewerSlots[nextSlot], std::next(shownEntry)->path.c_str());
}

} // namespace

bool deleteShownPicture(DWORD& errorCode) {
    overlayState = None;
    // A zoomed view becomes the plain viewer, without the zoom's size and offsets, which the
    // exports would otherwise still crop by (from the deleted picture's zoom).
    leaveZoom();
    char16_t path[MAX_PATH];
    wideCopy(path, MAX_PATH, shownPicturePath());
    releaseViewerFiles();

    const BOOL deleted = DeleteFileW(path);
    errorCode = GetLastError();
    if (debugOn) logMessage(u"Delete:%s %d(%d)", path, deleted, static_cast<int>(errorCode));
    if (!deleted) return false;
    if (shownEntry == fileList.end() || pictureCount <= 0) return true;

    const int oldCount = pictureCount;
    const int deletedIndex = shownIndex;
    // A pass that runs, or is asked for and not begun yet, is stopped before the list changes
    // and made again afterwards.
    const bool restartPass = abortThumbnailPass();
    if (!restartPass) {
        for (int i = deletedIndex; i <= oldCount - 1; ++i) removeGridCell(i);
    }

    if (oldCount == 1) {
        drawEmptyGrid();
        fileList.erase(shownEntry);
        shownEntry = fileList.end();
        shownIndex = 0;
        returnToGrid();
    } else if (deletedIndex == 0) {
        showNextPicture(true);
        fileList.erase(std::prev(shownEntry));
        shownIndex = 0;
    } else {
        const Image& following = viewerSlots[nextSlot];
        const bool hasFollowing = following.pixels != nullptr && following.width > 0;
        if (hasFollowing) workImage.copyFrom(following, 0, 0, 0, 0, 0);
        showPreviousPicture(true);
        fileList.erase(std::next(shownEntry));
        if (hasFollowing)
            viewerSlots[nextSlot].copyFrom(workImage, 0, 0, 0, 0, 0);
        else
            viewerSlots[nextSlot].clear(false);
    }
    pictureCount -= 1;
    redecodeShownNeighbourhood();

    if (pictureCount > 0) repaintGridTitle();
    if (restartPass && pictureCount > 0) {
        removeGridCell(pictureCount - 1);
        startThumbnailPass();
    }

    // The row count as the grid was laid out; it is not recomputed. (The count before this
    // deletion is not it after an earlier one: the limits would shrink under a list scrolled
    // to its end, and one that then fits could not be scrolled back.)
    const int rows = gridRows;
    listMinOffset = (frameHeight / 2 - cellHeight * rows) / pixelScale;
    if (thumbHeight == 0 || rows < frameHeight / thumbHeight - 2) {
        listMinOffset = 0;
    } else {
        listDragMaxOffset = screenHeight / 4;
        listDragMinOffset = listMinOffset - screenHeight / 4;
    }
    // The limits may differ from the grid's own after the screen turned.
    keepListOffsetWithinLimits();
    return true;
}
