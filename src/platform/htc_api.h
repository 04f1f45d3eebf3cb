// The phone maker's library "HTCAPI.dll" as far as the navigation wheel goes, on profiles
// that have a wheel: once opened for a window and set to mode 4, every wheel step is posted
// to that window as message 1224 with 0x800 (clockwise) or 0x900 (anticlockwise) in wParam.
#pragma once

#include "platform/types.h"

constexpr UINT navWheelStepMessage = 1224;
constexpr WPARAM navWheelClockwiseStep = 0x800;
constexpr WPARAM navWheelAnticlockwiseStep = 0x900;

// The library's entries, reached through LoadLibraryW and GetProcAddressW. Each answers 1
// when done and 0 otherwise (a null window, or no wheel on this phone).
int HTCNavOpen(HWND window, DWORD mode);
int HTCNavSetMode(HWND window, DWORD mode);
int HTCNavClose(DWORD mode);

// One step of the wheel, as the hardware gives it (front end, scripts). False when no window
// has the wheel open in mode 4, or the step could not be posted.
bool navWheelStep(bool clockwise);
