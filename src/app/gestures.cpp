/*
 * Turns pointer events into scrolling, panning, paging and taps. A press marks what lies under the
 * finger and may start a drag; moves shift the content and add their distance and time to the
 * coast values. The release drops those values when the finger was slow, and physicsStep plays out
 * what is left in shrinking steps once dragging is false. In the lists, listOffset rests between
 * listMinOffset and 0, and overscrolled records that it has gone past either end.
 */
#include "app/gestures.h"

#include <cmath>

#include "app/layout_metrics.h"
#include "app/tap_dispatch.h"
#include "app/ui_state.h"
#include "library/file_list.h"
#include "platform/clock.h"
#include "screens/transitions.h"
#include "screens/viewer.h"
#include "status/bar_inputs.h"
#include "status/button_bar.h"
#include "status/skin.h"

bool dragging = false;
int pointerX = 0, pointerY = 0;
int previousX = 0, previousY = 0;
int pressX = 0, pressY = 0;
uint32_t pressTime = 0;
uint32_t lastMoveTime = 0;
int lastMoveInterval = 0;
// Distance summed as previous minus current position, so a finger moving up or left counts as
// positive. The times below are the milliseconds that distance took.
double coastX = 0.0, coastY = 0.0;
int coastTimeX = 0, coastTimeY = 0;
// Speeds are absolute values in pixels per second; the direction is kept in the sign of the coast
// values.
double speedX = 0.0, speedY = 0.0;
double previousSpeedX = 0.0, previousSpeedY = 0.0;
uint32_t lastReleaseTime = 0;
int listOffset = 0;
bool overscrolled = false;
PressRect pressedCell = {};
PressRect pressedRow = {};

namespace {

constexpr double slowestFling = 60.0;  // pixels per second
constexpr uint32_t longestPause = 150; // ms between the last two moves of a fling
// A coasting step is distance * stepFactor / time: 60 pixels moved in 100 ms give a first step of
// 90, and after friction (60 * 0.8 = 48) a second one of 72.
constexpr double stepFactor = 150.0;
constexpr double friction = 0.8;
constexpr int tapTolerance = 10;
constexpr double pageDistance = 90.0;     // pixels the finger travels to page or turn
constexpr uint32_t doubleTapWindow = 300; // ms between two finger-ups of a double tap

// The right and bottom edges are excluded, so a point on the border of two touching areas belongs
// to one of them.
bool inside(int x, int y, int left, int top, int right, int bottom) {
    return left <= x && x < right && top <= y && y < bottom;
}

bool inButton(int x, int y, int buttonX) {
    return inside(x, y, buttonX, buttonY, buttonX + buttonWidth, buttonY + buttonHeight);
}

void pressBarButtons(int x, int y) {
    leftButtonPressed = middleButtonPressed = rightButtonPressed = false;
    if (inButton(x, y, buttonLeftX))
        leftButtonPressed = true;
    else if (inButton(x, y, buttonRightX))
        rightButtonPressed = true;
    else if (inButton(x, y, buttonMiddleX))
        middleButtonPressed = true;
}

void pressMenu(int x, int y) {
    const int left = (screenWidth - menuEntryWidth) / 2;
    for (int i = 0; i < menuEntryCount && i < menuEntryLimit; ++i) {
        menuEntryPressed[i] = false;
        int top = menuTop + 4 + i * (menuEntryHeight + 4);
        if (inside(x, y, left, top, left + menuEntryWidth, top + menuEntryHeight)) {
            menuEntryPressed[i] = true;
            return;
        }
    }
    // Entries lie menuEntryHeight + 4 apart and the cancel entry has 6 more pixels above it. With
    // a height of 30 and two entries, the tops are menuTop + 4, + 38 and + 78.
    int cancelTop = menuTop + 4 + menuEntryCount * (menuEntryHeight + 4) + 6;
    if (inside(x, y, left, cancelTop, left + menuEntryWidth, cancelTop + menuEntryHeight)) {
        menuCancelPressed = true;
    }
}

void startVerticalDrag(int x, int y) {
    // Clearing the coast makes a touch stop a list that is still coasting.
    coastY = 0;
    dragging = true;
    previousY = y;
    coastTimeY = 0;
    lastMoveTime = pressTime = GetTickCount();
    pressX = x;
    pressY = y;
}

void startHorizontalDrag(int x, int y) {
    coastX = 0;
    dragging = true;
    previousX = x;
    previousY = y;
    coastTimeX = 0;
    lastMoveTime = pressTime = GetTickCount();
    pressX = x;
    pressY = y;
}

bool inListArea(int x, int y) {
    return inside(x, y, 0, 16, screenWidth, screenHeight - 50);
}

// The grid cell under (x, y), when it holds a picture.
void pressCellAt(int x, int y) {
    const int s = pixelScale;
    pressedCell.set = false;
    // Above the first row the difference would be negative, and integer division could round it to
    // row 0. The zero tests guard the divisions below.
    if (y < listOffset + 50 || cellHeight == 0 || cellWidth == 0) return;
    // Pointer positions and listOffset are in screen pixels, cell sizes in frame pixels. With s =
    // 2, listOffset = -30 and cellHeight = 160, y = 100 gives (100 + 30 - 50) * 2 / 160 = row 1,
    // whose top is 160 + 20 * 2 = 200.
    int row = ((y - listOffset - 50) * s) / cellHeight;
    int column = (x * s) / cellWidth;
    // Indexes start at 0: with 3 columns, row 2 and column 1 are picture 7, which a grid of 7
    // pictures does not have.
    if (gridColumns * row + column >= pictureCount) return;
    pressedCell.left = column * cellWidth + s;
    pressedCell.top = row * cellHeight + (listOffset + 50) * s;
    pressedCell.right = pressedCell.left + thumbWidth;
    pressedCell.bottom = pressedCell.top + thumbHeight;
    pressedCell.set = true;
}

// Divides by listRowHeight without testing it, so call it only after pressRowAt has accepted the
// press.
void placeRow(int y) {
    const int s = pixelScale;
    int row = ((y - listOffset - 20) * s) / listRowHeight;
    pressedRow.left = 5 * s;
    pressedRow.top = row * listRowHeight + (listOffset + 20) * s;
    pressedRow.right = s * (screenWidth - 10) - subfolderMark.width;
    pressedRow.bottom = pressedRow.top + listRowHeight;
}

void pressRowAt(int x, int y) {
    const int s = pixelScale;
    if (y < listOffset + 25 || listRowHeight == 0) return;
    int row = ((y - listOffset - 25) * s) / listRowHeight;
    if (row >= folderCount || x >= screenWidth - 40) return;
    placeRow(y);
    pressedRow.set = true;
}

bool isListState() {
    return uiState == FolderList || uiState == Grid;
}

// A fling needs a fast last move (or the one before) and no pause before it.
bool noFling(double speed, double previousSpeed) {
    // Looking at two speeds lets a finger that slows in its very last move still fling: 200 and
    // then 40 pixels per second pass when those moves are at most 150 ms apart.
    return (speed < slowestFling && previousSpeed < slowestFling) ||
           static_cast<uint32_t>(lastMoveInterval) > longestPause;
}

} // namespace

void onPointerDown(int x, int y) {
    // The order decides who gets the press: an open menu first, then a dialog, and the screen
    // below only when neither is there.
    if (menuOpen) {
        pressMenu(x, y);
        return;
    }
    if (overlayState == ChooseZaveWallpaper || overlayState == ChooseZaveFolderWallpaper) {
        pressBarButtons(x, y);
        return;
    }
    if (overlayState != None) {
        okPressed = cancelPressed = false;
        if (inButton(x, y, dialogOkX))
            okPressed = true;
        else if (inButton(x, y, dialogCancelX))
            cancelPressed = true;
        return;
    }
    switch (uiState) {
    case FolderList:
        if (y >= buttonY) {
            leftButtonPressed = middleButtonPressed = rightButtonPressed = false;
            if (inButton(x, y, buttonLeftX))
                leftButtonPressed = true;
            else if (inButton(x, y, buttonRightX))
                rightButtonPressed = true;
            return;
        }
        if (inListArea(x, y)) startVerticalDrag(x, y);
        pressRowAt(x, y);
        return;
    case Grid:
        if (y >= buttonY) {
            pressBarButtons(x, y);
            return;
        }
        if (inListArea(x, y)) startVerticalDrag(x, y);
        pressCellAt(x, y);
        return;
    case Viewer:
    case Zoom:
        if (barsVisible) {
            if (y >= buttonY)
                pressBarButtons(x, y);
            else if (inside(x, y, 0, 0, screenWidth, screenHeight - 50))
                startHorizontalDrag(x, y);
        } else if (inside(x, y, 0, 0, screenWidth, screenHeight)) {
            startHorizontalDrag(x, y);
        }
        return;
    default:
        return;
    }
}

void onPointerMove(int x, int y) {
    pointerX = x;
    pointerY = y;
    if (!dragging) return;
    uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps around to 0.
    uint32_t dt = now - lastMoveTime;
    lastMoveInterval = static_cast<int>(dt);
    double dy = static_cast<double>(previousY - y);
    double dx = static_cast<double>(previousX - x);
    previousSpeedY = speedY;
    previousSpeedX = speedX;
    // Two moves within one millisecond would divide by zero. Their speed counts as 0, but their
    // distance is still added to the coast.
    if (dt != 0) {
        speedY = std::fabs(dy * 1000.0 / static_cast<double>(dt));
        speedX = std::fabs(dx * 1000.0 / static_cast<double>(dt));
    } else {
        speedY = speedX = 0.0;
    }
    coastY += dy;
    coastTimeY += static_cast<int>(dt);
    coastX += dx;
    coastTimeX += static_cast<int>(dt);
    lastMoveTime = GetTickCount();
    if (isListState()) {
        // Needs the old previousY, so it has to run before previousY is updated below.
        scrollListBy(previousY - y);
    } else if (uiState == Zoom) {
        // The pan follows the finger and so adds current minus previous, the opposite sign of the
        // coast values; coastPan therefore subtracts its step.
        panY = clampPan(panY + y - previousY, minPanY);
        panX = clampPan(panX + x - previousX, minPanX);
        previousX = x;
        previousY = y;
        return;
    }
    previousX = x;
    previousY = y;
    // Paging and turning happen while the finger is still down, as soon as the summed distance
    // passes pageDistance.
    if (uiState == Viewer) {
        // Right pages back, left forward; down or up turns the picture.
        if (coastX < -pageDistance)
            showPreviousPicture(false);
        else if (coastX > pageDistance)
            showNextPicture(false);
        else if (coastY < -pageDistance)
            turnOnDownFlick();
        else if (coastY > pageDistance)
            turnOnUpFlick();
        return;
    }
    if (!isListState()) return;
    // A finger that strays 10 pixels or more on either axis is scrolling and loses its mark.
    // Within that range the mark is placed again, because listOffset may just have changed.
    bool nearPress = std::abs(pressX - x) < tapTolerance && std::abs(pressY - y) < tapTolerance;
    if (pressedCell.set) {
        if (!nearPress)
            pressedCell.set = false;
        else
            pressCellAt(x, y);
    } else if (pressedRow.set) {
        if (!nearPress)
            pressedRow.set = false;
        else
            placeRow(y);
    }
}

void onPointerUp(int x, int y) {
    if (uiState == Viewer || uiState == Zoom) {
        if (noFling(speedX, previousSpeedX)) {
            coastX = 0;
            coastTimeX = 0;
        }
        if (noFling(speedY, previousSpeedY)) {
            coastY = 0;
            coastTimeY = 0;
        }
        // A release inside the window leaves lastReleaseTime alone. With releases at 1000, 1200
        // and 1350 ms, the second is a double tap, while the third is measured from 1000 and
        // starts a new window.
        if (GetTickCount() - lastReleaseTime < doubleTapWindow) {
            if (uiState == Zoom) {
                // The second finger-up of a double tap leaves the zoom and is no tap.
                dragging = false;
                leaveZoom();
                return;
            }
        } else {
            lastReleaseTime = GetTickCount();
        }
        handleTap(x, y);
        dragging = false;
        leftButtonPressed = middleButtonPressed = rightButtonPressed = false;
        return;
    }
    if (!isListState()) return;
    if (overscrolled) {
        // Released past the top, the list gets an artificial coast back towards 0. With listOffset
        // = 40 and frameHeight = 640, the time is 600 and the first step 40 * 150 / 600 = 10, the
        // next 8. Past the bottom the coast is negative, which raises listOffset again.
        if (listOffset > 0) {
            coastY = listOffset;
            coastTimeY = frameHeight - listOffset;
        } else if (listOffset < listMinOffset) {
            coastY = listOffset - listMinOffset;
            coastTimeY = frameHeight + listOffset - listMinOffset;
        } else {
            overscrolled = false;
        }
    } else if (noFling(speedY, previousSpeedY)) {
        coastY = 0;
        coastTimeY = 0;
    }
    // Must come before the marks are cleared, so that they still stand while the tap is handled.
    handleTap(x, y);
    pressedRow.set = false;
    dragging = false;
    leftButtonPressed = middleButtonPressed = rightButtonPressed = false;
    pressedCell.set = false;
}

namespace {

// One coasting step of the zoomed picture along one axis.
void coastPan(double& coast, int& coastTime, int& pan, int limit) {
    if (coast == 0.0) return;
    // A step that truncates to 0, or a coast without any time, ends the movement on this axis.
    int step = coastTime != 0 ? static_cast<int>(coast * stepFactor / coastTime) : 0;
    if (step == 0) {
        coast = 0;
        coastTime = 0;
        return;
    }
    coast *= friction;
    pan = clampPan(pan - step, limit);
}

} // namespace

void physicsStep() {
    // While the finger is down, onPointerMove alone moves the content.
    if (dragging) return;
    if (uiState == Viewer) {
        // A distance that survived the release pages once it exceeds pageDistance; a shorter one
        // is dropped, so nothing coasts in the viewer.
        if (coastX < -pageDistance) {
            showPreviousPicture(false);
        } else if (coastX > pageDistance) {
            showNextPicture(false);
        } else {
            coastX = coastY = 0.0;
            coastTimeX = coastTimeY = 0;
        }
        return;
    }
    if (uiState == Zoom) {
        coastPan(coastY, coastTimeY, panY, minPanY);
        coastPan(coastX, coastTimeX, panX, minPanX);
        return;
    }
    if (!isListState() || coastY == 0.0) return;
    // A fling whose moves all came within one millisecond has no speed: it is no fling.
    int step = coastTimeY != 0 ? static_cast<int>(coastY * stepFactor / coastTimeY) : 0;
    if (step == 0) {
        coastY = 0;
        overscrolled = false;
        coastTimeY = 0;
        return;
    }
    // May reverse or zero coastY at an end of the list, so friction is applied afterwards to
    // whatever it left.
    scrollListBy(step);
    coastY *= friction;
}

void scrollListBy(int d) {
    // A zero minimum means that the whole list fits and must not move.
    if (listMinOffset == 0) return;
    listOffset -= d;
    // These wider limits let the list be pulled past its ends, but no further.
    if (listOffset < listDragMinOffset) listOffset = listDragMinOffset;
    if (listOffset > listDragMaxOffset) listOffset = listDragMaxOffset;
    // On the way back from an end, the first step that crosses it is cut off exactly there and the
    // coast stops. Until then the offset stays outside and the coast keeps its direction.
    if (!dragging && overscrolled) {
        if (coastY > 0.0 && listOffset < 0) {
            coastY = 0;
            listOffset = 0;
            coastTimeY = 0;
            overscrolled = false;
        } else if (coastY < 0.0 && listOffset > listMinOffset) {
            coastY = 0;
            listOffset = listMinOffset;
            coastTimeY = 0;
            overscrolled = false;
        }
        return;
    }
    if (listMinOffset <= listOffset && listOffset <= 0) {
        overscrolled = false;
    } else {
        overscrolled = true;
        // A fling that runs past an end turns round: a coast of 50 becomes -50, and the following
        // steps bring the list back.
        if (!dragging) coastY = -coastY;
    }
}

void keepListOffsetWithinLimits() {
    // Takes 0 when listMinOffset is positive, so that the lower limit can never lie above the
    // upper one.
    const int lowest = listMinOffset < 0 ? listMinOffset : 0;
    if (listOffset >= lowest && listOffset <= 0) return;
    listOffset = listOffset > 0 ? 0 : lowest;
    overscrolled = false;
}

bool pressLongerThan50ms() {
    return GetTickCount() - pressTime > 50;
}
bool pressLongerThan100ms() {
    return GetTickCount() - pressTime > 100;
}

void resetGestures() {
    dragging = false;
    pointerX = pointerY = previousX = previousY = pressX = pressY = 0;
    pressTime = lastMoveTime = lastReleaseTime = 0;
    lastMoveInterval = 0;
    coastX = coastY = 0.0;
    coastTimeX = coastTimeY = 0;
    speedX = speedY = previousSpeedX = previousSpeedY = 0.0;
    listOffset = 0;
    overscrolled = false;
    pressedCell = {};
    pressedRow = {};
}
