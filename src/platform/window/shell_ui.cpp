/*
 * Keeps a record of which shell bars the program asked to show or hide. SHFullScreen checks the
 * window, works out the new record under barsLock and then calls the hook with the lock released.
 */
#include "platform/window/shell_ui.h"

#include <atomic>
#include <mutex>

#include "platform/error.h"
#include "platform/window/window_table.h"

namespace {
std::mutex barsLock;
ShellBars bars;
std::atomic<ShellBarsHook> barsHook{nullptr};

// Applies one show/hide pair; false when both are asked.
bool apply(DWORD state, DWORD show, DWORD hide, bool* shown) {
    // With neither flag of a pair set *shown keeps its value: state 0x0002 hides the task bar and
    // leaves the other two bars alone.
    if ((state & show) != 0 && (state & hide) != 0) return false;
    if ((state & show) != 0) *shown = true;
    if ((state & hide) != 0) *shown = false;
    return true;
}
} // namespace

BOOL SHFullScreen(HWND window, DWORD state) {
    if (!findLocalWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(barsLock);
        // Worked on as a copy, so a refused pair leaves bars unchanged even when an earlier pair
        // was already applied.
        ShellBars next = bars;
        if (!apply(state, SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR, &next.taskBarShown) ||
            !apply(state, SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON, &next.sipButtonShown) ||
            !apply(state, SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON, &next.startIconShown)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        next.lastWindow = window;
        next.lastState = state;
        ++next.calls;
        bars = next;
    }
    ShellBarsHook hook = barsHook.load();
    if (hook != nullptr) hook(window, state);
    return TRUE;
}

ShellBars shellBars() {
    std::lock_guard<std::mutex> guard(barsLock);
    return bars;
}

void setShellBarsHook(ShellBarsHook hook) {
    barsHook.store(hook);
}

void InitCommonControls() {}
