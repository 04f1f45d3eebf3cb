/*
 * Keeps one window that has opened the wheel and a flag for whether steps are posted to it, both
 * shared by the functions here under one mutex. Opening records the window and clears the flag, so
 * the mode has to be set after each open. navWheelStep posts only while both are set, and closing
 * clears both. The export table makes the three entries reachable by name through the platform's
 * module table.
 */
#include "platform/htc_api.h"

#include <iterator>
#include <mutex>

#include "platform/device_profile.h"
#include "platform/display/module_loader.h"
#include "platform/window/message.h"

namespace {

constexpr DWORD stepMode = 4;

std::mutex wheelLock;
HWND wheelWindow = nullptr;
bool wheelStepping = false;

bool hasWheel() {
    return currentDeviceProfile().hasNavigationWheel;
}

const ModuleExport htcExports[] = {
    {u"HTCNavOpen", 0, reinterpret_cast<FARPROC>(&HTCNavOpen)},
    {u"HTCNavSetMode", 0, reinterpret_cast<FARPROC>(&HTCNavSetMode)},
    {u"HTCNavClose", 0, reinterpret_cast<FARPROC>(&HTCNavClose)},
};

// The library joins the phone's module table when the platform starts.
const bool registered =
    registerModule({u"HTCAPI.dll", &hasWheel, htcExports, std::size(htcExports)});

} // namespace

int HTCNavOpen(HWND window, DWORD) {
    if (window == nullptr || !hasWheel()) return 0;
    std::lock_guard<std::mutex> hold(wheelLock);
    wheelWindow = window;
    wheelStepping = false;
    return 1;
}

int HTCNavSetMode(HWND window, DWORD mode) {
    std::lock_guard<std::mutex> hold(wheelLock);
    // While nothing is open wheelWindow is null, so a null window would match it without the first
    // test.
    if (window == nullptr || window != wheelWindow) return 0;
    wheelStepping = mode == stepMode;
    return 1;
}

int HTCNavClose(DWORD) {
    std::lock_guard<std::mutex> hold(wheelLock);
    wheelWindow = nullptr;
    wheelStepping = false;
    return 1;
}

bool navWheelStep(bool clockwise) {
    (void)registered;
    HWND window;
    {
        // The window is copied out under the lock and posted to after its release, so wheelLock is
        // not held during PostMessageW.
        std::lock_guard<std::mutex> hold(wheelLock);
        if (wheelWindow == nullptr || !wheelStepping) return false;
        window = wheelWindow;
    }
    return PostMessageW(window, navWheelStepMessage,
                        clockwise ? navWheelClockwiseStep : navWheelAnticlockwiseStep, 0) != 0;
}
