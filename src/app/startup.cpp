#include "app/startup.h"

#include <unistd.h>

#include <cstdio>

#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "config/diagnostic_log.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/picture_paths.h"
#include "library/thumbnail_worker.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/find_file.h"
#include "platform/handle_table.h"
#include "platform/system_info.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/wide_string.h"
#include "platform/window/cursor.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/shell_ui.h"
#include "platform/window/window.h"
#include "sensors/motion_sensor.h"
#include "sensors/nav_wheel.h"
#include "status/lock_screen.h"
#include "status/phone_sources.h"
#include "status/skin.h"

HWND mainWindow = nullptr;

namespace {

const char16_t* const windowName = u"ZAZ";

// Another instance took the window name between our look for it and our window's creation.
bool lostStartRace = false;

// The command line as a picture or folder to start with: one trailing space and then one
// trailing capital Z are dropped; a picture opens in the viewer with its folder in the grid,
// anything else that is not an existing file names the folder.
void takeCommandLine(const char16_t* commandLine) {
    pictureToOpen[0] = 0;
    if (commandLine[0] == 0) return;
    size_t length = wideLength(commandLine);
    if (length > static_cast<size_t>(MAX_PATH) - 1) length = MAX_PATH - 1;
    wideCopy(pathScratch, MAX_PATH, std::u16string_view(commandLine, length));
    size_t last = wideLength(pathScratch);
    if (last > 0) {
        --last;
        if (pathScratch[last] == u' ') pathScratch[last] = 0;
        if (pathScratch[last] == u'Z') pathScratch[last] = 0;
    }
    if (fileExists(pathScratch)) {
        if (isPictureFile(pathScratch)) {
            wideCopy(pictureToOpen, MAX_PATH, pathScratch);
            folderOfPath(pathScratch, browsedFolder);
        }
    } else {
        wideCopy(browsedFolder, MAX_PATH, pathScratch);
    }
}

// The first folder: the browsed folder when it can be found (the grid shows it, the folder
// list its parent), else the root for both.
void settleFirstFolder() {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(browsedFolder, &data);
    if (search == INVALID_HANDLE_VALUE) {
        wideCopy(browsedFolder, MAX_PATH, u"\\");
        wideCopy(gridFolder, MAX_PATH, u"\\");
        return;
    }
    FindClose(search);
    wideCopy(gridFolder, MAX_PATH, browsedFolder);
    cutBrowsedFolder();
}

// A second instance hands a picture over to the first and brings it to the front.
void handOver(HWND running, const char16_t* commandLine) {
    if (commandLine[0] != 0 && isPictureFile(commandLine) && fileExists(commandLine)) {
        storeOpenFilename(commandLine);
        PostMessageW(running, openPictureMessage, 0, 0);
    }
    ShowWindow(running, SW_SHOW);
    SetForegroundWindow(running);
}

} // namespace

bool initInstance(const char16_t* commandLine) {
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
    displayAngle = layoutAngle = queryDisplayAngle();
    InitCommonControls();

    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.lpszClassName = windowName;
    RegisterClassW(&windowClass);
    mainWindow = CreateWindowExW(0, windowName, windowName, WS_VISIBLE, 0, 0, screenWidth,
                                 screenHeight, nullptr, nullptr, nullptr, nullptr);
    if (mainWindow == nullptr) {
        lostStartRace = GetLastError() == ERROR_ALREADY_EXISTS;
        return false;
    }

    logMessage(u" zaz v0.40");
    char16_t oem[128];
    if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) oem[0] = 0;
    writeLogLine(oem);

    loadSettings();
    if (debugOn) {
        motionSensorPresent = isMotionSensorPresent();
        navWheelPresent = isNavWheelPresent();
    }

    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);

    uint8_t path = 2;
    DWORD opened = frameBuffer.open(mainWindow, path);
    logMessage(u"WM%d.%d sysWidth=%d sysHeight=%d A=%d D=%d", version.dwMajorVersion,
               version.dwMinorVersion, screenWidth, screenHeight, displayAngle, path);
    if (opened != 1) {
        char16_t text[256];
        if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           GetLastError(), 0, text, 256, nullptr) == 0) {
            formatWide(text, 256, u"Error %u", static_cast<unsigned>(GetLastError()));
        }
        writeLogLine(text);
        MessageBoxW(nullptr, text, windowName, MB_OK);
        return false;
    }

    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    computeStartupMetrics(frameBuffer, pictureAngle);
    takeCommandLine(commandLine);
    if (debugOn) logMessage(u"<%s>", browsedFolder);
    settleFirstFolder();
    wideCopy(savedBrowsedFolder, MAX_PATH, browsedFolder);

    if (motionSensorPresent) {
        bool started = startMotionSensor(mainWindow);
        if (debugOn) logMessage(u"Init GSensor %d", started ? 1 : 0);
    }
    if (navWheelPresent) {
        bool wheelOpened = openNavWheel(mainWindow);
        if (debugOn) logMessage(u"Init SensorGesture %d", wheelOpened ? 1 : 0);
    }

    loadSkin();
    loadLanguage();
    computeLayout();
    readOperatorName();
    updateClockText();
    readConnectionIcons();
    loadFileList(false);

    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SetTimer(mainWindow, resumeTimerId, 0, nullptr);
    return true;
}

bool quitApplication() {
    KillAllTimer();
    postToDivedi(lockScreenQuitMessage, reinterpret_cast<WPARAM>(mainWindow));
    if (motionSensorPresent) {
        bool stopped = stopMotionSensor();
        if (debugOn) logMessage(u"Close GSensor %d", stopped ? 1 : 0);
    }
    if (navWheelPresent) {
        bool closed = closeNavWheel();
        if (debugOn) logMessage(u"Close SensorGesture %d", closed ? 1 : 0);
    }
    frameBuffer.fadeOut(pixelDoubling ? 3 : 1);
    frameBuffer.close();
    PostQuitMessage(0);
    return true;
}

int runPhoneProgram(const char16_t* commandLine) {
    HWND running = FindWindowW(windowName, windowName);
    if (running != nullptr) {
        handOver(running, commandLine);
        return 0;
    }
    threadStartEvent = CreateEventW(nullptr, TRUE, FALSE, u"ThreadStart");
    threadStopEvent = CreateEventW(nullptr, TRUE, FALSE, u"ThreadStop");
    HANDLE eventPair[2] = {threadStartEvent, threadStopEvent};
    HANDLE worker = CreateThread(nullptr, 0, thumbnailWorker, eventPair, 0, nullptr);

    MSG message = {};
    if (worker != nullptr && initInstance(commandLine)) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    int exitCode = static_cast<int>(message.message == WM_QUIT ? message.wParam : 0);
    if (worker != nullptr) {
        bool ended = stopThumbnailWorker(worker, 500);
        CloseHandle(worker);
        if (!ended) {
            // A worker still inside a long decode cannot be stopped safely; the process ends
            // with it, after the log is closed and before the global pictures it may still
            // draw into are destroyed.
            closeLogFile();
            std::fflush(nullptr);
            _exit(exitCode);
        }
    }
    if (threadStartEvent != nullptr) CloseHandle(threadStartEvent);
    if (threadStopEvent != nullptr) CloseHandle(threadStopEvent);
    if (lostStartRace) {
        // Two starts at the same moment: the other one runs, this one hands over as a second
        // start does.
        if (HWND other = FindWindowW(windowName, windowName)) handOver(other, commandLine);
        return 0;
    }
    return exitCode;
}
