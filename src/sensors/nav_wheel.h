// The navigation wheel, through the phone maker's library "HTCAPI.dll": once opened, its
// steps arrive at the window as message 1224.
#pragma once

#include "platform/types.h"

extern bool navWheelPresent;

bool isNavWheelPresent();
// Loads the library, resolves its three entries and opens the wheel for the window in its
// step mode. False when the library or an entry is missing.
bool openNavWheel(HWND window);
bool closeNavWheel();

// Every value back to its state at program start (for tests).
void resetNavWheel();
