/*
 * Receives the window's messages and passes each to the code for keys, pointer, timers, focus or
 * phone status. Drawing does not follow WM_PAINT: handlers change shared state and may set
 * redrawNeeded, and the frame timer renders and then advances the motion. Losing the focus stops
 * that timer and suspends the display, and gaining it again resumes both. Quitting on request also
 * runs through a timer, so that the shutdown starts from the message loop.
 */
#include "app/window_proc.h"

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/startup.h"
#include "app/ui_state.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/picture_paths.h"
#include "library/thumbnail_worker.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "platform/window/message.h"
#include "platform/window/shell_ui.h"
#include "platform/window/window.h"
#include "screens/render_loop.h"
#include "screens/transitions.h"
#include "screens/viewer.h"
#include "sensors/motion_sensor.h"
#include "status/phone_sources.h"
#include "status/phone_state.h"

namespace {

constexpr WPARAM settingChangeReset = 0x3002;
constexpr uint32_t keyHoldSlowTime = 500; // ms a held key pages slowly before it pages fast
constexpr WPARAM wheelClockwise = 0x800;
constexpr WPARAM wheelAnticlockwise = 0x900;

// A held left or right key pages slowly for half a second, then fast.
bool heldKeyIsFast() {
    // Zero means that no hold is being timed; WM_KEYUP sets it back. The first call starts the
    // clock and is slow: started at 1000, a repeat at 1500 is still slow and one at 1501 is fast.
    // The unsigned subtraction stays right when the tick count wraps.
    if (keyHoldStart == 0) {
        keyHoldStart = GetTickCount();
        return false;
    }
    return GetTickCount() - keyHoldStart > keyHoldSlowTime;
}

void onViewerKey(WPARAM key) {
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        startZoom(static_cast<int>(key));
        break;
    case VK_LEFT:
        showPreviousPicture(heldKeyIsFast());
        break;
    case VK_RIGHT:
        showNextPicture(heldKeyIsFast());
        break;
    default:
        break;
    }
}

void onZoomKey(WPARAM key) {
    switch (key) {
    case VK_RETURN:
        leaveZoom();
        break;
    case VK_LEFT:
        // From the zoom a step is never the fast one, however long the key is held, and the zoom
        // ends after it.
        showPreviousPicture(false);
        leaveZoom();
        break;
    case VK_RIGHT:
        showNextPicture(false);
        leaveZoom();
        break;
    default:
        zoomStep(static_cast<int>(key));
        break;
    }
}

void onNavigationWheel(WPARAM wParam) {
    // Only these four bits tell the direction, so other bits of wParam do not disturb the
    // comparison. A turn then acts like the up or down key in the viewer and the zoom, and does
    // nothing on the other screens.
    const WPARAM turn = wParam & 0xF00;
    int key;
    if (turn == wheelClockwise) {
        if (debugOn) logMessage(u"Rotate Clockwise");
        key = VK_UP;
    } else if (turn == wheelAnticlockwise) {
        if (debugOn) logMessage(u"Rotate AntiClockwise");
        key = VK_DOWN;
    } else {
        return;
    }
    if (uiState == Viewer)
        startZoom(key);
    else if (uiState == Zoom)
        zoomStep(key);
}

void onSetFocus(HWND window) {
    if (debugOn) logMessage(u"WM_SETFOCUS %d", firstActivation ? 1 : 0);
    SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
    // During the first activation the display is not resumed and no timer is set here;
    // initInstance sets the resume timer at its end.
    if (firstActivation) return;
    frameBuffer.resume();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    updateClockText();
    if (uiState == Grid) {
        // The grid comes back through resumeScreens after 80 ms, while the other screens restart
        // their timers at once.
        SetTimer(window, resumeTimerId, 80, nullptr);
    } else {
        SetAllTimer();
    }
}

void onKillFocus(HWND window, UINT message) {
    if (debugOn) logMessage(u"WM_KILLFOCUS %d", static_cast<int>(message));
    SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
    // With the display suspended, the frame timer has to stop as well, or it would go on calling
    // renderFrame.
    frameBuffer.suspend();
    KillAllTimer();
}

void onSettingChange(WPARAM wParam) {
    if (wParam != settingChangeReset) return;
    if (!debugOn) {
        // Without debugging the program ends when the display turns.
        PostQuitMessage(0);
        return;
    }
    logMessage(u"WM_KILLFOCUS: Angle=%d", displayAngle);
    // The order counts: the new angle is read first, the frame buffer is turned to it, and the
    // layout is computed last.
    displayAngle = queryDisplayAngle();
    frameBuffer.setOrientation(displayAngle);
    computeLayout();
}

void onKeyDown(WPARAM key) {
    // Quit and minimize are tested first, so they work on every screen and also while keysLocked
    // is set; the lock only holds back scrolling in the grid.
    if (key == VK_F3) {
        requestQuit();
        return;
    }
    if (key == VK_F4 || key == 92) {
        minimizeWithFade();
        return;
    }
    if (uiState == Grid && !keysLocked) {
        // listOffset is 0 at the top and negative further down, so up does nothing at the top.
        // keyScrolling marks the movement as coming from a key, which lets WM_KEYUP end it.
        if (key == VK_UP && listOffset < 0) {
            keyScrolling = true;
            scrollListBy(-34);
        } else if (key == VK_DOWN && listOffset >= listMinOffset) {
            keyScrolling = true;
            scrollListBy(34);
        }
    } else if (uiState == Viewer || uiState == Zoom) {
        // A key press in the viewer or zoom closes the menu and hides the bars before the key
        // itself is handled, even if the key has no other effect.
        menuOpen = false;
        barsShown = barsVisible = false;
        if (uiState == Viewer)
            onViewerKey(key);
        else
            onZoomKey(key);
    }
}

// Pointer coordinates as the window procedure hands them on: unsigned 16-bit halves of
// lParam, scaled by 4/3 on screens whose input arrives at three quarters of the frame.
void pointerPoint(LPARAM lParam, int* x, int* y) {
    *x = LOWORD(static_cast<uint64_t>(lParam));
    *y = HIWORD(static_cast<uint64_t>(lParam));
    // Multiplied before dividing to lose less in integer arithmetic: 301 becomes 401, while
    // dividing first would give 400.
    if (inputScaledFourThirds) {
        *x = *x * 4 / 3;
        *y = *y * 4 / 3;
    }
}

void onTimer(HWND window, WPARAM id) {
    switch (id) {
    case frameTimerId:
        // Rendering depends on redrawNeeded, but the motion advances on each tick, after the
        // drawing.
        if (redrawNeeded) renderFrame();
        physicsStep();
        break;
    case quitTimerId:
        // A window timer repeats until it is killed, so the quit and resume timers are stopped
        // before their work to fire just once.
        KillTimer(window, quitTimerId);
        quitApplication();
        break;
    case resumeTimerId:
        KillTimer(window, resumeTimerId);
        resumeScreens();
        break;
    case clockTimerId:
        updateClockText();
        break;
    default:
        break;
    }
}

// The lock-screen program's status messages.
void onStatusMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case batteryMessage:
        setBatteryState(static_cast<uint8_t>(wParam & 0xFF), static_cast<uint8_t>(lParam & 0xFF));
        break;
    case operatorMessage:
        readOperatorName();
        break;
    case ringModeMessage:
        readRingMode();
        break;
    case signalMessage:
        // Scales a byte to the range 0 to 15: 255 gives 15, 85 gives 5, and values below 17 give
        // 0.
        signalBars = static_cast<uint8_t>((wParam & 0xFF) / 17);
        break;
    case iconSlot1Message:
        // A slot holds an icon number, or 0 for no icon. Some messages test a single bit of wParam
        // and others any value but zero; slot 3 can be set by either kind, and the later message
        // wins.
        statusIconSlots[1] = (wParam & 1) ? 4 : 0;
        break;
    case iconSlot2Message:
        statusIconSlots[2] = (wParam & 2) ? 5 : 0;
        break;
    case iconSlot3Message:
        statusIconSlots[3] = wParam != 0 ? 6 : 0;
        break;
    case iconSlot4Message:
        statusIconSlots[4] = wParam != 0 ? 7 : 0;
        break;
    case iconSlot3BitMessage:
        statusIconSlots[3] = (wParam & 4) ? 6 : 0;
        break;
    default:
        break;
    }
}

// A picture handed over by a second instance through the setting "OpenFilename".
void onOpenPicture() {
    // Emptied first, so that a picture from an earlier request is not opened again when the
    // setting cannot be read.
    pictureToOpen[0] = 0;
    RegistryGetString(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", u"OpenFilename", pictureToOpen,
                      MAX_PATH);
    if (pictureToOpen[0] == 0) return;
    if (debugOn) logMessage(u"Open Direct:%s", pictureToOpen);
    folderOfPath(pictureToOpen, pathScratch);
    if (debugOn) logMessage(u"%s:%s:", pathScratch, gridFolder);
    size_t length = wideLength(pathScratch);
    std::u16string_view grid(gridFolder, wideLength(gridFolder));
    // Compared over the length of the picture's folder only, as the system's _wcsnicmp does.
    if (!wideEqualsNoCase(std::u16string_view(pathScratch, length),
                          grid.substr(0, length < grid.size() ? length : grid.size()))) {
        if (debugOn) logMessage(u"Reloading...");
        // The running pass is stopped before the file list is replaced.
        abortThumbnailPass();
        thumbnailPassDeferred.store(1);
        wideCopy(gridFolder, MAX_PATH, pathScratch);
        // Restores the arrangement used at program start: the grid shows the picture's folder and
        // the folder list its parent. The saved copy must follow, since the left button in the
        // grid returns to savedBrowsedFolder.
        wideCopy(browsedFolder, MAX_PATH, gridFolder);
        cutBrowsedFolder();
        wideCopy(savedBrowsedFolder, MAX_PATH, browsedFolder);
        loadFileList(false);
    }
    openPictureInViewer();
}

} // namespace

void SetAllTimer() {
    // Setting a timer with an id already in use replaces it, so repeated calls do not add timers.
    // 45 ms makes about 22 ticks a second.
    SetTimer(mainWindow, frameTimerId, 45, nullptr);
    SetTimer(mainWindow, clockTimerId, 1000, nullptr);
    if (debugOn) logMessage(u"SetAllTimer");
}

// Leaves the quit and resume timers alone, so a quit already requested still happens.
void KillAllTimer() {
    KillTimer(mainWindow, frameTimerId);
    KillTimer(mainWindow, clockTimerId);
    if (debugOn) logMessage(u"KillAllTimer");
}

void requestQuit() {
    keysLocked = true;
    // The timer lets the current handler return before quitApplication closes the display, which
    // matters for callers in the middle of a tap or key.
    SetTimer(mainWindow, quitTimerId, 0, nullptr);
}

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
        KillAllTimer();
        PostQuitMessage(0);
        frameBuffer.close();
        return 0;
    case WM_SETFOCUS:
        onSetFocus(window);
        return 0;
    case WM_KILLFOCUS:
        onKillFocus(window, message);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Nothing is drawn here, but the pair marks the window as valid; without it WM_PAINT would
        // keep arriving.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased, so the system does not paint it.
        return 1;
    case WM_SETTINGCHANGE:
        onSettingChange(wParam);
        return 0;
    case WM_KEYDOWN:
        onKeyDown(wParam);
        return 0;
    case WM_KEYUP:
        if (uiState == Grid && keyScrolling) {
            dragging = false;
            keyScrolling = false;
        }
        // Cleared for any key released, so the next hold starts slowly again.
        keyHoldStart = 0;
        return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
        int x, y;
        pointerPoint(lParam, &x, &y);
        if (message == WM_LBUTTONDOWN) {
            pointerX = x;
            pointerY = y;
            onPointerDown(x, y);
        } else if (message == WM_MOUSEMOVE) {
            onPointerMove(x, y);
        } else {
            onPointerUp(x, y);
        }
        return 0;
    }
    case WM_TIMER:
        onTimer(window, wParam);
        return 0;
    case openPictureMessage:
        onOpenPicture();
        redrawNeeded = true;
        return 0;
    case navWheelMessage:
        onNavigationWheel(wParam);
        return 0;
    case batteryMessage:
    case signalMessage:
    case operatorMessage:
    case ringModeMessage:
    case iconSlot1Message:
    case iconSlot2Message:
    case iconSlot3Message:
    case iconSlot4Message:
    case iconSlot3BitMessage:
        onStatusMessage(message, wParam, lParam);
        redrawNeeded = true;
        return 0;
    case motionSensorMessage:
        onMotionSensorEvent(wParam);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
