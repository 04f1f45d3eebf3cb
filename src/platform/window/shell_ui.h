// The shell's bars around a full-screen program (task bar, input panel button, start icon)
// and the common controls. There is no shell on the host: what the program asks is recorded
// for the front end (headless: in the script output).
#pragma once

#include "platform/types.h"

constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

// Shows or hides the shell's bars for a window of this process. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for another handle, ERROR_INVALID_PARAMETER when a flag pair
// asks for both showing and hiding (nothing is changed then).
BOOL SHFullScreen(HWND window, DWORD state);

// What the shell's bars look like after the calls so far (all shown at first).
struct ShellBars {
    bool taskBarShown = true;
    bool sipButtonShown = true;
    bool startIconShown = true;
    HWND lastWindow = nullptr; // of the last accepted call
    DWORD lastState = 0;
    DWORD calls = 0; // accepted calls
};
ShellBars shellBars();
// Called after every accepted SHFullScreen. Null for none.
using ShellBarsHook = void (*)(HWND window, DWORD state);
void setShellBarsHook(ShellBarsHook hook);

// Nothing to set up here.
void InitCommonControls();
