/*
 * Fills the picture list or the subfolder list from disk, sorts it, derives the scroll limits and
 * paints the screen into gridImage. Both loaders follow that order, because layoutList needs the
 * final count and its result is the height of the picture to paint. They share gridImage,
 * workImage and the scroll values, so whichever ran last owns them. Going back to the grid after a
 * folder list therefore takes another loadFileList, which can skip the disk when only the order
 * changed.
 */
#include "library/file_list.h"

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "config/diagnostic_log.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/picture_paths.h"
#include "platform/file.h"
#include "platform/find_file.h"
#include "platform/gdi/gdi.h"
#include "platform/wide_string.h"
#include "platform/window/cursor.h"
#include "status/skin.h"

namespace {

constexpr uint32_t titleColour = 0x0A0A0A;
constexpr uint32_t titleBackground = 0xC8C8C8;

// The list's layout over content of the given height (frame pixels), shared by both lists:
// fits decides whether the list rests at 0 or may scroll.
int layoutList(int contentHeight, bool fits, int scrolledHeight) {
    const int s = pixelScale;
    // Offsets are in unscaled pixels, hence the division by s. With frameHeight 640, s 2,
    // screenHeight 320 and content 4000, the minimum is (320 - 4000) / 2 = -1840, dragging may
    // reach -1920, and the indicator is 409600 / 1920 = 213.
    listMinOffset = (frameHeight / 2 - contentHeight) / s;
    if (fits) {
        listMinOffset = 0;
        scrollIndicatorLength = 0;
        return static_cast<int>(frameHeight * 1.5);
    }
    listDragMaxOffset = screenHeight >> 2;
    listDragMinOffset = listMinOffset - (screenHeight >> 2);
    scrollIndicatorLength =
        listDragMinOffset != 0 ? -(frameHeight * frameHeight / listDragMinOffset) : 0;
    return scrolledHeight;
}

} // namespace

// With resortOnly the entries in memory are only reordered and redrawn; std::list sorting and
// reversing keep iterators valid, so shownEntry still points to its picture.
void loadFileList(bool resortOnly) {
    // The root already ends in a backslash, so the patterns and paths below must not add a second
    // one.
    const bool isRoot = gridFolder[0] == u'\\' && gridFolder[1] == 0;
    if (!resortOnly) {
        pictureCount = 0;
        fileList.clear();
        // Clearing the list invalidates the old iterator.
        shownEntry = fileList.end();
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        char16_t pattern[MAX_PATH];
        WIN32_FIND_DATAW data;
        HANDLE search = INVALID_HANDLE_VALUE;
        if (formatWide(pattern, MAX_PATH, isRoot ? u"\\*.*" : u"%s\\*.*", gridFolder) >= 0) {
            search = FindFirstFileW(pattern, &data);
        }
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // In a do-while loop, continue still evaluates the condition, so the search moves
                // on to the next file.
                if (!isPictureFile(data.cFileName)) continue;
                char16_t path[MAX_PATH];
                // A name that would make the path too long cannot be opened; it is left out.
                if (formatWide(path, MAX_PATH, isRoot ? u"\\%s" : u"%s\\%s",
                               isRoot ? data.cFileName : gridFolder, data.cFileName) < 0) {
                    continue;
                }
                fileList.push_back(PictureEntry{path, pictureTimeOf(data.ftLastWriteTime)});
                ++pictureCount;
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
    }
    sortFileList(fileList);
    storeLastFolder();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));

    const int s = pixelScale;
    // The row count is not cut to 8 bits: a folder of any size gets all its rows.
    const int rows = gridColumns != 0 ? (gridColumns + pictureCount - 1) / gridColumns : 0;
    // The division rounds up: 7 pictures in 3 columns give (3 + 7 - 1) / 3 = 3 rows. An empty
    // folder gives 0.
    gridRows = rows;
    // With frameHeight 640 and thumbHeight 100 the limit is 6 - 2 = 4, so up to 3 rows rest
    // without scrolling. The zero test guards the division.
    const bool fits = thumbHeight == 0 || rows < frameHeight / thumbHeight - 2;
    const int gridHeight = layoutList(cellHeight * rows, fits, cellHeight * rows + frameHeight);
    // Kept separately because loadFolderList overwrites scrollIndicatorLength through the same
    // layoutList.
    gridIndicatorLength = scrollIndicatorLength;
    // A refresh keeps the grid's position, and the folder may have lost pictures meanwhile.
    keepListOffsetWithinLimits();

    // The background goes in first, since the title and the notice are drawn over it.
    gridImage.scaleFrom(backgroundSkin, frameWidth, gridHeight);
    // The 16 extra units leave room for " (", a count of up to ten digits and ")".
    char16_t title[MAX_PATH + 16];
    if (pictureCount != 0) {
        formatWide(title, MAX_PATH + 16, u"%s (%d)", gridFolder, pictureCount);
    } else {
        wideCopy(title, MAX_PATH + 16, gridFolder);
    }
    if (workImage.renderText(frameBuffer, fontHeight, 400, titleColour, title,
                             DT_CENTER | DT_WORDBREAK, frameWidth - 10, frameHeight, 0,
                             titleBackground)) {
        // Centres the text in half a row: with listRowHeight 60 and text 20 high it moves down (30
        // - 20) / 2 = 5. Taller text gives a negative shift and moves up.
        int y = frameHeight / 2 + 25 * s + (listRowHeight / 2 - workImage.height) / 2;
        gridImage.drawImage(frameBuffer, workImage, 0, y, 0, 0, 0, 0, BlitMode::Keyed, 32);
    }
    if (pictureCount == 0) {
        gridImage.drawImage(frameBuffer, noPictureImage, 8 * s, s * (screenHeight / 2 + 55), 0, 0,
                            0, 0, BlitMode::Keyed, 32);
    }
    if (debugOn) {
        logMessage(u"mY=%d bY=%d", listMinOffset, barTop);
        logMessage(u"nTB=%d mc=%d", pictureCount, listMinOffset);
    }
}

void loadFolderList() {
    const bool isRoot = browsedFolder[0] == u'\\' && browsedFolder[1] == 0;
    folderCount = 0;
    subfolderList.clear();
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    char16_t pattern[MAX_PATH];
    WIN32_FIND_DATAW data;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (formatWide(pattern, MAX_PATH, isRoot ? u"%s*" : u"%s\\*", browsedFolder) >= 0) {
        search = FindFirstFileW(pattern, &data);
    }
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
                // The leading backslash lets an entry be appended directly to browsedFolder to
                // form its full path.
                subfolderList.push_back(u"\\" + std::u16string(data.cFileName));
                ++folderCount;
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    sortSubfolderList(subfolderList);
    // Added after sorting so that the browsed folder stays entry 0 in either sort order. It is
    // counted too, so folderCount is at least 1.
    subfolderList.push_front(browsedFolder);
    ++folderCount;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));

    const int s = pixelScale;
    const int n = folderCount;
    // The same test as for the grid, but on text rows; n includes the row of the browsed folder
    // itself.
    const bool fits = listRowHeight == 0 || n < frameHeight / listRowHeight - 2;
    if (debugOn) {
        logMessage(u"mY=%d bY=%d", (frameHeight / 2 - listRowHeight * n) / s, barTop);
    }
    const int listHeight =
        layoutList(listRowHeight * n, fits, frameHeight + listRowHeight * (n + 2));
    if (debugOn) logMessage(u"nF=%d mc=%d", n, listMinOffset);

    gridImage.clear(true);
    gridImage.scaleFrom(backgroundSkin, frameWidth, listHeight);
    const int top = s * (screenHeight / 2 + 25);
    if (workImage.renderText(frameBuffer, fontHeight, 700, titleColour, browsedFolder, DT_WORDBREAK,
                             frameWidth - 16, frameHeight, 0, titleBackground)) {
        gridImage.drawImage(frameBuffer, workImage, 8 * s,
                            top + (listRowHeight / 2 - workImage.height) / 2, 0, 0, 0, 0,
                            BlitMode::Keyed, 32);
    }
    int row = 0;
    for (const std::u16string& entry : subfolderList) {
        // Entry 0 was drawn above as the title. row is already incremented below, so entry 1 sees
        // row = 2 and lands one listRowHeight under top.
        if (row++ == 0) continue;
        const int rowTop = top + (row - 1) * listRowHeight;
        std::u16string text = u"   " + entry;
        if (workImage.renderText(frameBuffer, 14 * s, 500, titleColour, text.c_str(), 0, 0, 0, 0,
                                 titleBackground)) {
            gridImage.drawImage(frameBuffer, workImage, 8 * s,
                                rowTop + (listRowHeight / 2 - workImage.height) / 2, 0, 0, 0, 0,
                                BlitMode::Keyed, 32);
        }
        char16_t subfolder[MAX_PATH];
        // For the root the prefix is empty, because "\" plus "\name" would double the backslash. A
        // path too long for the buffer just gets no mark. hasSubfolders may search the disk, so
        // this loop can cost one search per row.
        if (formatWide(subfolder, MAX_PATH, u"%s%s", isRoot ? u"" : browsedFolder, entry.c_str()) >=
                0 &&
            hasSubfolders(subfolder)) {
            // Right-aligned, ending 10 unscaled pixels before the screen edge: with s 2,
            // screenWidth 240 and a mark 16 wide, x is 460 - 16 = 444.
            gridImage.drawImage(frameBuffer, subfolderMark,
                                s * (screenWidth - 10) - subfolderMark.width,
                                rowTop + (listRowHeight / 2 - subfolderMark.height) / 2, 0, 0, 0, 0,
                                BlitMode::Keyed, 32);
        }
    }
    if (debugOn) logMessage(u"loaded folder");
}
