// The phone program's start and end: one instance, the worker thread, the window, the
// settings and the display, the message loop, and the orderly quit.
#pragma once

#include <string>

// The entry point: runs the program with its command line (a device path, may be empty) and
// answers its exit code (the WM_QUIT's wParam, 0 for a second instance).
int runPhoneProgram(const char16_t* commandLine);

bool initInstance(const char16_t* commandLine);
bool quitApplication();
