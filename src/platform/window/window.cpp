/*
 * Implements window classes, window creation and destruction, visibility, foreground and focus on
 * top of the process's window table. Creating a window looks up its class, claims the name of a
 * top-level window in the station, enters the window in the table and then runs WM_CREATE;
 * DestroyWindow takes these steps back after WM_DESTROY. The foreground and the host focus change
 * in changeFocus, which updates both under focusLock and sends the focus messages after releasing
 * it. ShowWindow and SetForegroundWindow turn a handle of another process into a station record.
 */
#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/display/device_context.h"
#include "platform/error.h"
#include "platform/wide_string.h"
#include "platform/window/message.h"
#include "platform/window/window_station.h"
#include "platform/window/window_table.h"

namespace {

// The part of a WNDCLASSW that is kept. The name is a copy, so the caller's string need not
// outlive the registration.
struct WindowClass {
    std::u16string name;
    WNDPROC procedure;
    UINT style;
    ATOM atom;
};

std::mutex classLock;
// Callers hold classLock. The vector is not deleted, so it stays usable while static objects are
// destroyed at exit.
std::vector<WindowClass>& classes() {
    static auto* registered = new std::vector<WindowClass>();
    return *registered;
}
// Guarded by classLock. Runs from 0xC000 to 0xFFFF and then wraps to 0, which RegisterClassW takes
// as used up: 16384 registrations in all, since unregistering gives no atom back.
ATOM nextAtom = 0xC000;

// Copies the class out, so the caller can go on using it after classLock is released, even if the
// class is unregistered meanwhile.
bool findClass(std::u16string_view name, WindowClass* found) {
    std::lock_guard<std::mutex> guard(classLock);
    for (const WindowClass& c : classes()) {
        if (wideEqualsNoCase(c.name, name)) {
            *found = c;
            return true;
        }
    }
    return false;
}

// The foreground window and whether the host window has the focus; the window with the
// focus is the foreground window while the host has it.
std::mutex focusLock;
uintptr_t foreground = 0;
bool hostFocused = true;
std::atomic<HostWindowHook> hostHook{nullptr};

void tellHost(const WindowRecord& window, HostWindowRequest request) {
    HostWindowHook hook = hostHook.load();
    if (hook != nullptr && window.topLevel()) hook(window.handle(), request);
}

// Moves the foreground and the host focus, and tells the windows whose focus changed.
void changeFocus(uintptr_t newForeground, bool newHostFocused) {
    uintptr_t lost, gained;
    {
        std::lock_guard<std::mutex> guard(focusLock);
        // The focus is with the foreground window while the host has it and with no window (0)
        // otherwise. Moving the foreground while the host is unfocused therefore gives lost =
        // gained = 0 and sends no message.
        lost = hostFocused ? foreground : 0;
        foreground = newForeground;
        hostFocused = newHostFocused;
        gained = hostFocused ? foreground : 0;
    }
    if (lost == gained) return;
    // focusLock is free by now. A window procedure may call GetForegroundWindow or
    // SetForegroundWindow, which take this non-recursive mutex and would deadlock.
    if (lost != 0 && findLocalWindow(lost))
        SendMessageW(reinterpret_cast<HWND>(lost), WM_KILLFOCUS, gained, 0);
    // Looked up after WM_KILLFOCUS has been handled, because that handler may have destroyed this
    // window.
    if (gained != 0 && findLocalWindow(gained))
        SendMessageW(reinterpret_cast<HWND>(gained), WM_SETFOCUS, lost, 0);
}

uintptr_t currentForeground() {
    std::lock_guard<std::mutex> guard(focusLock);
    return foreground;
}

// Does nothing unless window is the foreground window, so hiding a background window leaves the
// focus where it is.
void loseForeground(uintptr_t window) {
    bool focused;
    {
        std::lock_guard<std::mutex> guard(focusLock);
        if (foreground != window) return;
        focused = hostFocused;
    }
    changeFocus(0, focused);
}

// Callers come here when the local table does not have the window. A number carrying this
// process's id then names no window at all and is refused; other failures get their error from
// stationSend.
bool sendToStation(HWND window, StationRecordKind kind, WPARAM wParam) {
    uintptr_t number = reinterpret_cast<uintptr_t>(window);
    if (!isWindowNumber(number) || windowOwnerPid(number) == currentProcessId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    StationRecord record;
    record.kind = kind;
    record.senderPid = currentProcessId();
    record.wParam = wParam;
    return stationSend(number, record);
}

// A window being destroyed is passed over here, although its station name stays claimed until
// DestroyWindow releases it.
bool sameTopLevel(const WindowRecord& w, std::u16string_view className, std::u16string_view title) {
    return w.topLevel() && !w.destroying.load() && wideEqualsNoCase(w.className, className) &&
           w.title == title;
}

} // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name(windowClass->lpszClassName);
    // Held from the search to the push_back, so two threads cannot both register the same name.
    std::lock_guard<std::mutex> guard(classLock);
    for (const WindowClass& c : classes()) {
        if (wideEqualsNoCase(c.name, name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    if (nextAtom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = nextAtom++;
    classes().push_back({name, windowClass->lpfnWndProc, windowClass->style, atom});
    return atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (className == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows hold their own copy of the class name and procedure, not a link to the WindowClass,
    // so the test goes by name.
    for (const auto& window : localWindows()) {
        if (wideEqualsNoCase(window->className, className)) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    std::lock_guard<std::mutex> guard(classLock);
    auto it = std::find_if(classes().begin(), classes().end(), [className](const WindowClass& c) {
        return wideEqualsNoCase(c.name, className);
    });
    if (it == classes().end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    classes().erase(it);
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
    WindowClass windowClass;
    if (className == nullptr || !findClass(className, &windowClass)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent != nullptr && !findLocalWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto window = std::make_shared<WindowRecord>();
    window->number = newWindowNumber();
    if (window->number == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    window->className = windowClass.name;
    window->title = windowName != nullptr ? windowName : u"";
    window->procedure = windowClass.procedure;
    window->style = style;
    window->parent = reinterpret_cast<uintptr_t>(parent);
    // The area starts at 0,0 whatever x and y are. Negative sizes become 0, and so does
    // CW_USEDEFAULT, which is negative as an int; WM_CREATE still gets the values as passed.
    window->area = {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    // Ties the window to the creating thread; DestroyWindow compares this queue with its caller's.
    window->queue = currentQueue();

    if (window->topLevel()) {
        // This search is needed besides stationClaim, which succeeds without claiming anything
        // when the station cannot be used. Names then still stay unique within the process.
        for (const auto& other : localWindows()) {
            if (sameTopLevel(*other, window->className, window->title)) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return nullptr;
            }
        }
        DWORD error = 0;
        if (!stationClaim(window->number, window->className, window->title, &window->station,
                          &error)) {
            SetLastError(error);
            return nullptr;
        }
    }
    // Entered before WM_CREATE, so that the window procedure can already pass its handle to
    // functions that look it up. A refusal further up needs no removal from the table.
    addLocalWindow(window);

    // The values follow the field order of CREATESTRUCTW, with height before width and y before x.
    // lpszClass points into the local windowClass and is valid only until this function returns.
    CREATESTRUCTW create{param,
                         instance,
                         menu,
                         parent,
                         height,
                         width,
                         y,
                         x,
                         static_cast<LONG>(style),
                         window->title.c_str(),
                         windowClass.name.c_str(),
                         exStyle};
    HWND handle = window->handle();
    // An answer of -1 takes the window down in full, WM_DESTROY included. The error is set after
    // DestroyWindow, which may change it.
    if (window->procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Looked up again because the WM_CREATE handler may have destroyed the window, which must not
    // become the foreground window then.
    if ((style & WS_VISIBLE) != 0 && findLocalWindow(handle)) {
        window->visible.store(true);
        requestPaint(*window);
        if (window->topLevel()) {
            std::unique_lock<std::mutex> guard(focusLock);
            bool focused = hostFocused;
            // Released first, since changeFocus locks focusLock itself.
            guard.unlock();
            changeFocus(window->number, focused);
        }
    }
    return handle;
}

BOOL DestroyWindow(HWND window) {
    std::shared_ptr<WindowRecord> record = findLocalWindow(window);
    if (record && record->queue != currentQueue()) {
        // Only the window's own thread may destroy it, so its procedure runs there.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The exchange lets one call through. A DestroyWindow from within the WM_DESTROY handler finds
    // the flag set and fails instead of recursing.
    if (!record || record->destroying.exchange(true)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Must come before removeLocalWindow: changeFocus sends WM_KILLFOCUS only to a window it finds
    // in the table.
    loseForeground(record->number);
    record->procedure(window, WM_DESTROY, 0, 0);
    for (const auto& child : localWindows()) {
        if (child->parent == record->number) DestroyWindow(child->handle());
    }
    // Removed after WM_DESTROY and the children, so the handle works until then. The shared_ptr
    // held here keeps the record alive for the two calls that follow.
    removeLocalWindow(record->number);
    forgetWindowInQueue(*record->queue, record->number);
    stationRelease(&record->station);
    return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        if (auto record = findLocalWindow(window)) validateWindow(*record);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

BOOL ShowWindow(HWND window, int command) {
    std::shared_ptr<WindowRecord> record = findLocalWindow(window);
    if (!record)
        return sendToStation(window, StationRecordKind::Show, static_cast<WPARAM>(command)) ? TRUE
                                                                                            : FALSE;
    // Read before the switch changes it: it is the answer and also decides whether a paint is
    // requested.
    bool wasVisible = record->visible.load();
    switch (command) {
    case SW_SHOW:
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        record->visible.store(true);
        record->minimized.store(false);
        // SW_MINIMIZE leaves visible set, so restoring a minimized window requests no paint here
        // and answers TRUE. Showing does not move the foreground either; that takes
        // SetForegroundWindow.
        if (!wasVisible) requestPaint(*record);
        tellHost(*record, HostWindowRequest::Show);
        break;
    case SW_MINIMIZE:
        record->visible.store(true);
        record->minimized.store(true);
        loseForeground(record->number);
        tellHost(*record, HostWindowRequest::Minimize);
        break;
    case SW_HIDE:
        record->visible.store(false);
        loseForeground(record->number);
        tellHost(*record, HostWindowRequest::Hide);
        break;
    default:
        break;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    std::shared_ptr<WindowRecord> record = findLocalWindow(window);
    if (!record) return sendToStation(window, StationRecordKind::Foreground, 0) ? TRUE : FALSE;
    if (!record->topLevel()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::unique_lock<std::mutex> guard(focusLock);
    bool focused = hostFocused;
    guard.unlock();
    changeFocus(record->number, focused);
    tellHost(*record, HostWindowRequest::Raise);
    return TRUE;
}

HWND GetForegroundWindow() {
    uintptr_t window = currentForeground();
    // foreground is a bare number that keeps no window alive, so it is checked against the table
    // before it is given out.
    return findLocalWindow(window) ? reinterpret_cast<HWND>(window) : nullptr;
}

BOOL IsWindow(HWND window) {
    // A window is still one while it handles its WM_DESTROY.
    if (findLocalWindow(window)) return TRUE;
    uintptr_t number = reinterpret_cast<uintptr_t>(window);
    // A number with this process's id that the local table lacks names no window, so the station
    // is not asked.
    if (!isWindowNumber(number) || windowOwnerPid(number) == currentProcessId()) return FALSE;
    return stationAlive(number) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    for (const auto& window : localWindows()) {
        if (!window->topLevel() || window->destroying.load()) continue;
        if (className != nullptr && !wideEqualsNoCase(window->className, className)) continue;
        if (windowName != nullptr && window->title != windowName) continue;
        return window->handle();
    }
    // The station files a window under class and title together, so it cannot answer a search that
    // leaves one of them open.
    if (className == nullptr || windowName == nullptr) return nullptr;
    uintptr_t remote = stationFind(className, windowName);
    // A name of this process's that it no longer has in its table is not a window here.
    if (remote == 0 || windowOwnerPid(remote) == currentProcessId()) return nullptr;
    return reinterpret_cast<HWND>(remote);
}

// The rectangle and the erase flag are ignored: a request covers the whole window, as rcPaint in
// BeginPaint does.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (window == nullptr) {
        for (const auto& record : localWindows()) requestPaint(*record);
        return TRUE;
    }
    std::shared_ptr<WindowRecord> record = findLocalWindow(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    requestPaint(*record);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    std::shared_ptr<WindowRecord> record = findLocalWindow(window);
    if (!record || paint == nullptr) {
        SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Validated before the painting starts, so an InvalidateRect made while painting asks for a
    // further WM_PAINT.
    validateWindow(*record);
    *paint = PAINTSTRUCT{};
    paint->hdc = GetDC(window);
    paint->rcPaint = record->area;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr || paint->hdc == nullptr) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

void setHostFocus(bool focused) {
    // When the focus is lost the foreground number is kept, so that getting it back sends
    // WM_SETFOCUS to the same window.
    uintptr_t window = currentForeground();
    if (focused && !findLocalWindow(window)) {
        window = 0;
        for (const auto& record : localWindows()) {
            if (record->topLevel() && record->visible.load() && !record->destroying.load()) {
                // A minimized window is still marked visible and so can be picked here; it is
                // restored because it becomes the foreground window.
                record->minimized.store(false);
                window = record->number;
                break;
            }
        }
    }
    changeFocus(window, focused);
}

bool hostHasFocus() {
    std::lock_guard<std::mutex> guard(focusLock);
    return hostFocused;
}

void setHostWindowHook(HostWindowHook hook) {
    hostHook.store(hook);
}
