/*
 * Posts messages to two windows, looking each up again on every call, so no handle is kept that
 * could go stale.
 */
#include "status/lock_screen.h"

#include "platform/window/message.h"
#include "platform/window/window.h"

void postToDivedi(UINT message, WPARAM wParam) {
    HWND window = FindWindowW(u"Divedi", u"Divedi");
    if (window != nullptr) PostMessageW(window, message, wParam, 0);
}

void postToZave(UINT message, WPARAM wParam) {
    HWND window = FindWindowW(u"Zave", u"Zave");
    if (window != nullptr) PostMessageW(window, message, wParam, 0);
}
