// The desktop front end: an SDL window that shows the display memory as the phone's panel,
// upright as the user holds the phone, and turns the mouse, touch and keyboard into the
// phone's input.
#pragma once

#include <string>

#include "platform/types.h"

// Opens the window (zoom: pixels per panel pixel) and installs the message loop's idle,
// wake and sleep hooks. target names the window that receives the input. False with a
// message when there is no display.
bool startSdlFrontend(int zoom, HWND (*target)(), std::string* error);
void stopSdlFrontend();
