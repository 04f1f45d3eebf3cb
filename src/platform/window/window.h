// Windows: classes, windows named by numbers from a table, their visibility, the foreground
// window and the focus, painting, and finding windows by class and title.
//
// A window belongs to the thread that created it; its messages go to that thread's queue
// (message.h). A top-level window (one without a parent) is also entered in the window
// station (window_station.h) under its class and title, so that other processes find it and
// post to it. Window handles are numbers, (process id << 20) | an index, meaningful in every
// process of the station; they are never dereferenced.
//
// Single instance: CreateWindowExW refuses a top-level window whose class and title a live
// top-level window already has, in this process or in another one of the station
// (ERROR_ALREADY_EXISTS). The name is claimed atomically, so of two processes starting at
// the same moment exactly one gets its window; the other can then hand over to it.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/types.h"

using ATOM = WORD;
using HINSTANCE = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HMENU = HANDLE;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Error codes of the window functions.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

// Class styles (kept, without effect here).
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Window styles.
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// What WM_CREATE carries in lParam.
struct CREATESTRUCTW {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Registers a class by name (compared without regard to case). 0 with
// ERROR_CLASS_ALREADY_EXISTS for a name already registered, ERROR_INVALID_PARAMETER without a
// name or a window procedure.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// Forgets a class. FALSE with ERROR_CLASS_DOES_NOT_EXIST for an unknown name,
// ERROR_CLASS_HAS_WINDOWS while windows of it exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Creates a window of a registered class and sends it WM_CREATE (lParam: a CREATESTRUCTW;
// -1 from the window procedure makes the creation fail). A visible (WS_VISIBLE) top-level
// window becomes the foreground window (WM_KILLFOCUS, WM_SETFOCUS as for
// SetForegroundWindow) and gets a WM_PAINT. Null on failure: ERROR_CANNOT_FIND_WND_CLASS,
// ERROR_INVALID_WINDOW_HANDLE for a parent that is not a window of this process,
// ERROR_ALREADY_EXISTS for a top-level class and title that a live window has (see above).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);

// Destroys a window of this process: WM_KILLFOCUS when it has the focus, WM_DESTROY, then its
// children the same way; its timers and queued messages go with it and its station entry is
// removed. Only its own thread may destroy it (ERROR_ACCESS_DENIED from another); FALSE
// with ERROR_INVALID_WINDOW_HANDLE for a handle that names no window of this process.
BOOL DestroyWindow(HWND window);

// WM_CLOSE destroys the window; WM_PAINT validates it; WM_ERASEBKGND answers 1; all else 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// SW_SHOW, SW_SHOWNORMAL and SW_RESTORE show the window and restore it when minimized;
// SW_MINIMIZE minimizes it and SW_HIDE hides it, and either makes it lose the foreground.
// Other commands change nothing. Answers whether the window was visible before. A window of
// another process is asked to do the same (TRUE when the request was delivered).
BOOL ShowWindow(HWND window, int command);

// Makes a top-level window the foreground window: WM_KILLFOCUS (wParam: the new window) to
// the window that had the focus, WM_SETFOCUS (wParam: the old one) to this one, while the
// host window has the focus (setHostFocus). A window of another process is asked to do the
// same. FALSE for a child window or a handle that names no window.
BOOL SetForegroundWindow(HWND window);
// The foreground window of this process, null when none (minimized, hidden, destroyed).
HWND GetForegroundWindow();

// TRUE for a window of this process and for a live window of another process of the station.
BOOL IsWindow(HWND window);

// A top-level window by class (without regard to case) and title (exactly); null for either
// matches any. This process is looked in first (oldest window first), then the station (only
// when both are given). Null when none is found.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

// Asks for one WM_PAINT, delivered when no posted message is waiting; invalidating again
// before it is delivered asks for no second one. Null: every window of this process.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// A display context for the window (released by EndPaint) and its whole area in rcPaint; the
// window is validated. Null for a handle that is not a window of this process.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// The front end reports whether the host window has the input focus. Losing it sends
// WM_KILLFOCUS to the window with the focus; getting it back sends WM_SETFOCUS to the
// foreground window, or, when there is none, makes the oldest visible top-level window the
// foreground window (restored when minimized). Initially the host has the focus.
void setHostFocus(bool focused);
bool hostHasFocus();

// What the program asks of the host window, for the front end to carry out.
enum class HostWindowRequest { Show, Minimize, Hide, Raise };
// Called on ShowWindow (Show, Minimize, Hide) and SetForegroundWindow (Raise) of a
// top-level window of this process. Null for none.
using HostWindowHook = void (*)(HWND window, HostWindowRequest request);
void setHostWindowHook(HostWindowHook hook);
