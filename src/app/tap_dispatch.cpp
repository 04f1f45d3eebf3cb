/*
 * Turns a finger-up into an action by asking the layers on screen from top to bottom: corner, open
 * menu, choice bar, confirmation, button bar, and last the grid, list or picture. A layer that is
 * up ends the handling, so a tap never reaches what lies under it. Buttons and menu entries react
 * only when the press had marked them and the finger also leaves inside them. Changes of screen
 * follow one pattern: copy the old list into viewer slot 0, load the new one into the grid image,
 * slide between the two, then reset the scroll offset.
 */
#include "app/tap_dispatch.h"

#include <cstdlib>
#include <iterator>
#include <mutex>

#include "actions/contact_picture.h"
#include "actions/crop_export.h"
#include "actions/delete_picture.h"
#include "actions/send_mail.h"
#include "actions/wallpaper.h"
#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "config/diagnostic_log.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_cache.h"
#include "library/thumbnail_worker.h"
#include "platform/wide_string.h"
#include "platform/window/cursor.h"
#include "screens/render_loop.h"
#include "screens/transitions.h"
#include "screens/viewer.h"
#include "status/bar_inputs.h"
#include "status/button_bar.h"
#include "status/loaded_pictures.h"
#include "status/lock_screen.h"

namespace {

// Compared with "less than" on each axis, so a finger may drift up to 9 logical pixels and still
// tap.
constexpr int tapTolerance = 10;

// Left and top edges belong to the area, right and bottom edges do not, so areas that touch never
// both claim a point.
bool inside(int x, int y, int left, int top, int right, int bottom) {
    return left <= x && x < right && top <= y && y < bottom;
}

bool inButton(int x, int y, int buttonX) {
    return inside(x, y, buttonX, buttonY, buttonX + buttonWidth, buttonY + buttonHeight);
}

// Entries are stacked with gaps of 4 pixels that belong to none of them. With menuTop 100 and a
// height of 40, entry 0 covers 104 to 143 and entry 1 starts at 148.
bool inMenuEntry(int x, int y, int i) {
    const int left = (screenWidth - menuEntryWidth) / 2;
    const int top = menuTop + 4 + i * (menuEntryHeight + 4);
    return inside(x, y, left, top, left + menuEntryWidth, top + menuEntryHeight);
}

bool inMenuCancel(int x, int y) {
    const int left = (screenWidth - menuEntryWidth) / 2;
    // The cancel entry follows the last entry with 6 pixels more: for menuTop 100, height 40 and 3
    // entries it starts at 104 + 132 + 6 = 242.
    const int top = menuTop + 4 + menuEntryCount * (menuEntryHeight + 4) + 6;
    return inside(x, y, left, top, left + menuEntryWidth, top + menuEntryHeight);
}

void renderDialogText(const char16_t* text) {
    // A failed rendering clears the image, so that a dialog does not show the text of an earlier
    // one.
    if (!dialogTextImage.renderText(frameBuffer, fontHeight, 700, 0xFFFFFF, text, 0, 0, 0, 0, 0))
        dialogTextImage.clear(false);
}

constexpr UINT wallpaperFolderChanged = 32811; // to "Divedi"

// A screen-sized copy of the list as it is on screen, the outgoing picture of a slide.
Image& takeSnapshot() {
    // The lock covers the copy out of gridImage. Slot 0 serves as the buffer, so its viewer
    // picture is lost. The list's rest position lies half a screen down in gridImage: at scale 1,
    // height 800 and listOffset -100 the copy starts at 500.
    std::lock_guard<std::mutex> lock(gridImageLock);
    viewerSlots[0].copyFrom(gridImage, frameWidth, frameHeight, 0,
                            pixelScale * (screenHeight / 2 - listOffset), 0);
    return viewerSlots[0];
}

void slideListIn(Image& snapshot) {
    // gridImage is placed half a frame up because of the margin above its list; the snapshot is
    // already cut to the screen and stays at 0.
    slidePictures(gridImage, snapshot, 0, -frameHeight / 2, 0, 0, 2, false, 15, false);
}

void leftButton() {
    switch (uiState) {
    case Viewer:
    case Zoom:
        returnToGrid();
        break;
    case Grid: {
        coastY = 0;
        coastTimeY = 0;
        overscrolled = false;
        // The thumbnail pass is stopped before the folder list takes the place of the grid.
        abortThumbnailPass();
        uiState = FolderList;
        // openRowAt saved the folder whose list was showing, so going back returns to that list
        // and not to the folder in the grid.
        wideCopy(browsedFolder, MAX_PATH, savedBrowsedFolder);
        // Has to come before loading and before listOffset is reset, as it copies the old list at
        // its present offset.
        Image& snapshot = takeSnapshot();
        loadFolderList();
        slideListIn(snapshot);
        listOffset = 0;
        barsVisible = true;
        break;
    }
    case FolderList: {
        coastY = 0;
        overscrolled = false;
        coastTimeY = 0;
        cutBrowsedFolder();
        Image& snapshot = takeSnapshot();
        loadFolderList();
        slideListIn(snapshot);
        listOffset = 0;
        break;
    }
    default:
        break;
    }
}

// Returns true when the tap is done.
bool middleButton() {
    if (uiState == Grid) {
        // Must be settled before preparePopupMenu, here as in the viewer branch below.
        contactEntryAllowed = false;
        menuTop = menuRestTop;
        overlayState = FolderMenu;
        menuOpen = true;
        preparePopupMenu();
        return true;
    }
    if (uiState == Viewer || uiState == Zoom) {
        wideCopy(pathScratch, MAX_PATH, shownPicturePath());
        size_t n = wideLength(pathScratch);
        // Only the low byte of the last character is compared, so ".gif" loses the entry and
        // ".GIF" keeps it.
        contactEntryAllowed = n == 0 || (pathScratch[n - 1] & 0xFF) != 0x66;
        menuTop = menuRestTop;
        overlayState = PictureMenu;
        menuOpen = true;
        preparePopupMenu();
    }
    return false;
}

void openPictureAt(int x, int y) {
    const int s = pixelScale;
    // The list starts 50 logical pixels below listOffset. At scale 1 with y 300, listOffset -120
    // and cellHeight 100, the row is 370 / 100 = 3; column 2 of 4 then gives index 14. The caller
    // has ruled out zero cell sizes and a y above the list.
    int row = ((y - listOffset - 50) * s) / cellHeight;
    panX = panY = 0;
    int column = (s * x) / cellWidth;
    int index = gridColumns * row + column;
    // The column test matters right of the last column, where the index would otherwise name the
    // first picture of the next row.
    if (index < 0 || index >= pictureCount || column >= gridColumns) return;
    pressedCell.left = column * cellWidth + s;
    pressedCell.top = (listOffset + 50) * s + row * cellHeight;
    pressedCell.right = pressedCell.left + thumbWidth;
    pressedCell.bottom = pressedCell.top + thumbHeight;

    shownEntry = std::next(fileList.begin(), index);
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    barsShown = false;
    shownIndex = index;
    // Opening starts from a fixed arrangement: slots 0, 1 and 2 hold the previous, the shown and
    // the next picture. A neighbour missing at either end of the list gets an image of size 0 by
    // 0, replacing what the slot held before.
    currentSlot = 1;
    previousSlot = 0;
    nextSlot = 2;
    if (index >= 1)
        decodeViewerPicture(viewerSlots[0], std::prev(shownEntry)->path.c_str());
    else
        viewerSlots[0].create(frameBuffer, 0, 0, 0, false);
    decodeViewerPicture(viewerSlots[1], shownEntry->path.c_str());
    renderPictureName(shownEntry->path.c_str());
    if (index + 1 < pictureCount)
        decodeViewerPicture(viewerSlots[2], std::next(shownEntry)->path.c_str());
    else
        viewerSlots[2].create(frameBuffer, 0, 0, 0, false);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    coastX = coastY = 0.0;
    coastTimeX = coastTimeY = 0;
    barsVisible = false;
    pressedCell.set = false;
    // The grid leaves from where it stands: the vertical offset is the negative of the one in
    // takeSnapshot, -500 in the example there.
    slidePictures(gridImage, viewerSlots[currentSlot], 0, s * (listOffset - screenHeight / 2), 0, 0,
                  1, true, 15, false);
    uiState = Viewer;
    zoomWidth = zoomHeight = 0;
}

void openRowAt(int x, int y) {
    wideCopy(savedBrowsedFolder, MAX_PATH, browsedFolder);
    int row = ((y - listOffset - 20) * pixelScale) / listRowHeight;
    // Row 0 stands for the browsed folder itself and opens its grid; the later rows are its
    // subfolders.
    if (row == 0) {
        takeSnapshot();
        openGridOfBrowsedFolder();
    } else if (row > 0 && row < folderCount && static_cast<size_t>(row) < subfolderList.size()) {
        const std::u16string& name = *std::next(subfolderList.begin(), row);
        bool fits;
        // A length of 1 is the root "\", which the name replaces; otherwise the name is appended
        // without a separator. Entries must therefore bring their own backslash: "\Pics" and
        // "\Trip" give "\Pics\Trip".
        if (wideLength(browsedFolder) == 1) {
            fits = wideCopy(browsedFolder, MAX_PATH, name);
        } else {
            std::u16string joined = std::u16string(browsedFolder) + name;
            fits = joined.size() < MAX_PATH && wideCopy(browsedFolder, MAX_PATH, joined);
        }
        if (!fits) {
            // A path too long for the buffers is not opened.
            wideCopy(browsedFolder, MAX_PATH, savedBrowsedFolder);
        } else {
            Image& snapshot = takeSnapshot();
            loadFolderList();
            // The right 40 pixels of a row lead deeper into the folder list, the rest opens the
            // grid. A count of 1 means that only the folder's own row is there, so the grid opens
            // in that case too. The count is valid only after loadFolderList.
            if (x > screenWidth - 40 && folderCount != 1) {
                slidePictures(snapshot, gridImage, 0, 0, 0, -frameHeight / 2, 1, false, 15, false);
                coastY = 0;
                listOffset = 0;
                coastTimeY = 0;
            } else {
                openGridOfBrowsedFolder();
            }
        }
    }
    pressedRow.set = false;
}

void runFolderMenuItem(unsigned index) {
    switch (index) {
    case 0:
        menuTop = menuRestTop;
        menuOpen = false;
        overlayState = ChooseZaveFolderWallpaper;
        renderDialogText(langText[ZaveWallpaperFolderText]);
        break;
    // Entry 2 sorts by time, entry 1 does not. Choosing the current order again flips its
    // direction, and a change of order starts ascending: from time ascending, entry 2 gives time
    // descending, while entry 1 gives the other order, ascending.
    case 1:
    case 2:
        if (pictureCount != 0) {
            abortThumbnailPass();
            bool byTime = index == 2;
            if (sortByTime == byTime) {
                sortAscending = !sortAscending;
            } else {
                sortByTime = byTime;
                sortAscending = true;
            }
            storeSortOrder();
            loadFileList(true);
            startThumbnailPass();
        }
        renderSortMenuTexts();
        menuOpen = false;
        break;
    case 3:
        if (pictureCount != 0) {
            // The list is reloaded first, so the cache files deleted belong to the pictures now
            // listed; the new pass starts after that. An empty folder only closes the menu.
            abortThumbnailPass();
            loadFileList(false);
            deleteListedCacheFiles();
            startThumbnailPass();
        }
        menuOpen = false;
        break;
    default:
        break;
    }
}

void runPictureMenuItem(unsigned index) {
    switch (index) {
    case 0:
        menuTop = menuRestTop;
        menuOpen = false;
        overlayState = ChooseZaveWallpaper;
        renderDialogText(langText[ZaveWallpaperText]);
        break;
    case 1:
        setTodayWallpaper();
        menuOpen = false;
        break;
    // Only asks; the deletion itself waits for the OK button in handleTap.
    case 2:
        menuTop = menuRestTop;
        menuOpen = false;
        overlayState = ConfirmDelete;
        renderDialogText(langText[DeleteText]);
        break;
    case 3:
        menuOpen = false;
        overlayState = None;
        sendPictureByMail();
        break;
    case 4:
        // While the entry is not allowed, a tap on it leaves the menu open.
        if (!contactEntryAllowed) break;
        setContactPicture();
        menuOpen = false;
        break;
    default:
        break;
    }
}

// The choice bars: portrait, landscape, cancel; a flag set on a button the finger left lets
// the next one be tried.
void chooseWallpaper(int x, int y) {
    // Read before overlayState is cleared, as the two choices share the buttons but act
    // differently: the folder choice stores a folder and notifies the other program on success,
    // the other one saves a picture under a name for the orientation.
    const bool folder = overlayState == ChooseZaveFolderWallpaper;
    bool* flags[3] = {&leftButtonPressed, &middleButtonPressed, &rightButtonPressed};
    const int xs[3] = {buttonLeftX, buttonMiddleX, buttonRightX};
    for (int i = 0; i < 3; ++i) {
        if (!*flags[i]) continue;
        *flags[i] = false;
        if (!inButton(x, y, xs[i])) continue;
        if (i < 2) {
            const char16_t* valueName = i == 0 ? u"Wallpaper" : u"WallpaperL";
            overlayState = None;
            if (folder) {
                if (setZaveWallpaperFolder(valueName)) postToDivedi(wallpaperFolderChanged, 0);
            } else {
                setZaveWallpaper(i == 0 ? u"zyvp.bmp" : u"zyvl.bmp", valueName);
            }
            return;
        }
        overlayState = None;
        return;
    }
}

} // namespace

void handleTap(int x, int y) {
    if (handleCornerTap(x, y)) return;

    if (menuOpen) {
        for (int i = 0; i < menuEntryCount && i < menuEntryLimit; ++i) {
            if (!menuEntryPressed[i]) continue;
            // The mark is cleared whether or not the finger is still on the entry, so sliding off
            // cancels the press.
            menuEntryPressed[i] = false;
            if (inMenuEntry(x, y, i)) {
                runMenuItem(static_cast<unsigned>(i));
                return;
            }
        }
        if (menuCancelPressed) {
            menuCancelPressed = false;
            if (inMenuCancel(x, y)) menuOpen = false;
        }
        return;
    }

    if (overlayState == ChooseZaveWallpaper || overlayState == ChooseZaveFolderWallpaper) {
        chooseWallpaper(x, y);
        return;
    }

    if (overlayState != None) {
        if (okPressed) {
            okPressed = false;
            if (inButton(x, y, dialogOkX)) {
                if (overlayState == ConfirmDelete) {
                    DWORD errorCode = 0;
                    if (!deleteShownPicture(errorCode))
                        showSystemErrorMessage(deletionFailedFormat, errorCode);
                    return;
                }
                if (overlayState == ConfirmQuit) {
                    requestQuit();
                    return;
                }
                overlayState = None;
            }
        }
        if (cancelPressed) {
            cancelPressed = false;
            if (inButton(x, y, dialogCancelX)) overlayState = None;
        }
        return;
    }

    // With the bars visible this whole strip is taken, so a tap between the buttons does not reach
    // the list or picture behind.
    if (y >= buttonY && barsVisible) {
        if (leftButtonPressed && inButton(x, y, buttonLeftX)) {
            leftButton();
            leftButtonPressed = false;
            overlayState = None;
        }
        if (middleButtonPressed && inButton(x, y, buttonMiddleX)) {
            if (middleButton()) return;
        }
        if (rightButtonPressed && inButton(x, y, buttonRightX)) {
            overlayState = ConfirmQuit;
            renderDialogText(langText[QuitText]);
        }
        return;
    }

    const bool tap = std::abs(pressX - x) < tapTolerance && std::abs(pressY - y) < tapTolerance;
    switch (uiState) {
    case Grid:
        // The lower bound on y keeps the row from being negative, and the size tests prevent a
        // division by zero in openPictureAt.
        if (tap && pressLongerThan50ms() && y >= listOffset + 50 && cellHeight != 0 &&
            cellWidth != 0)
            openPictureAt(x, y);
        break;
    case FolderList:
        if (tap && pressLongerThan50ms() && y >= listOffset + 20 && listRowHeight != 0)
            openRowAt(x, y);
        break;
    case Viewer:
    case Zoom:
        // Both flags get the opposite of barsShown, so they agree afterwards even if they differed
        // before.
        if (tap && pressLongerThan100ms()) barsVisible = barsShown = !barsShown;
        break;
    default:
        break;
    }
}

void runMenuItem(unsigned index) {
    // A negative number cast to unsigned becomes huge and is rejected here as well. Which menu
    // runs depends on overlayState alone, not on menuOpen.
    if (index >= static_cast<unsigned>(menuEntryCount)) return;
    if (overlayState == FolderMenu)
        runFolderMenuItem(index);
    else if (overlayState == PictureMenu)
        runPictureMenuItem(index);
}

// The caller must have called takeSnapshot before, because the slide takes the outgoing list from
// slot 0.
void openGridOfBrowsedFolder() {
    wideCopy(gridFolder, MAX_PATH, browsedFolder);
    uiState = Grid;
    loadFileList(false);
    if (pictureCount != 0) startThumbnailPass();
    slidePictures(viewerSlots[0], gridImage, 0, 0, 0, -frameHeight / 2, 1, false, 15, false);
    coastY = 0;
    listOffset = 0;
    coastTimeY = 0;
}
