// GAPI's input capture: while it is open the phone's hardware keys go to the program instead of
// the system. Reached through "GX.dll" (module_loader.h) under the entry names below.
#pragma once

// Both answer nonzero when done; opening an open capture or closing a closed one is harmless.
int GXOpenInput();
int GXCloseInput();

constexpr const char16_t* gxOpenInputEntry = u"?GXOpenInput@@YAHXZ";
constexpr const char16_t* gxCloseInputEntry = u"?GXCloseInput@@YAHXZ";

// Whether the keys are captured now, for the front end.
bool gapiInputCaptured();
