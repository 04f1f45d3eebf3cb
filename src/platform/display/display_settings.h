// The display mode as ChangeDisplaySettingsEx reports it. Only the question the program asks is
// answered: with CDS_TEST and DM_DISPLAYORIENTATION, the current display orientation (the one
// of system_info.h). Nothing is ever changed here.
#pragma once

#include "platform/display/device_context.h"
#include "platform/types.h"

constexpr DWORD DM_DISPLAYORIENTATION = 0x00800000;

constexpr DWORD CDS_TEST = 0x00000002;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

// Display orientation codes.
constexpr DWORD DMDO_0 = 0;
constexpr DWORD DMDO_90 = 1;
constexpr DWORD DMDO_180 = 2;
constexpr DWORD DMDO_270 = 4;

// A display mode record of 192 bytes; only the fields the display looks at are named.
struct DEVMODEW {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize; // must be sizeof(DEVMODEW)
    WORD dmDriverExtra;
    DWORD dmFields;
    BYTE dmPrinterFields[26];
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmDisplayOrientation;
};
static_assert(sizeof(DEVMODEW) == 192);

// deviceName, window and param must be null. With CDS_TEST: fills dmDisplayOrientation when
// dmFields asks for it and answers DISP_CHANGE_SUCCESSFUL. Any other flags:
// DISP_CHANGE_BADFLAGS; a missing record or a wrong dmSize: DISP_CHANGE_BADPARAM.
LONG ChangeDisplaySettingsEx(LPCWSTR deviceName, DEVMODEW* devMode, HWND window, DWORD flags,
                             void* param);
