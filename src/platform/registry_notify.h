// Change notification of registry values to a window: each change of the watched value is
// posted to the window with the new value in wParam. The message pump looks at the watched
// values each time it looks at its queue, so changes by another process (tools/zave) or by
// this one are both seen.
#pragma once

#include "platform/types.h"

using HREGNOTIFY = HANDLE;
struct NOTIFICATIONCONDITION; // conditions are not offered: only every change is reported

// Watches valueName of root\subKey (the key need not exist yet). A change of its DWORD value,
// its appearance or its removal (reported as 0) posts message to window with the value in
// wParam and userData in lParam. E_INVALIDARG for a missing name, window or handle pointer;
// E_NOTIMPL for a condition.
HRESULT RegistryNotifyWindow(HKEY root, LPCWSTR subKey, LPCWSTR valueName, HWND window,
                             UINT message, DWORD userData, NOTIFICATIONCONDITION* condition,
                             HREGNOTIFY* notification);
// Ends the watch. E_INVALIDARG for a handle that is not an open watch.
HRESULT RegistryCloseNotification(HREGNOTIFY notification);
// Looks at every watched value once and posts what changed (the pump's check; for tests).
void checkRegistryNotifications();
