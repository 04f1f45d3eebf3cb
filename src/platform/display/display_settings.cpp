/*
 * Refuses bad arguments before bad flags, so a call wrong in both ways gets DISP_CHANGE_BADPARAM,
 * and writes to the caller's record only once both checks have passed.
 */
#include "platform/display/display_settings.h"

#include "platform/system_info.h"

LONG ChangeDisplaySettingsEx(LPCWSTR deviceName, DEVMODEW* devMode, HWND window, DWORD flags,
                             void* param) {
    if (devMode == nullptr || deviceName != nullptr || window != nullptr || param != nullptr ||
        devMode->dmSize != sizeof(DEVMODEW)) {
        return DISP_CHANGE_BADPARAM;
    }
    if (flags != CDS_TEST) return DISP_CHANGE_BADFLAGS;
    if (devMode->dmFields & DM_DISPLAYORIENTATION) {
        devMode->dmDisplayOrientation = static_cast<DWORD>(displayOrientation());
    }
    return DISP_CHANGE_SUCCESSFUL;
}
