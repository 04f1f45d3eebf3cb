// The phone program's start and end.
#pragma once

// Runs the program with its command line (a device path, may be empty) and answers its
// exit code.
int runPhoneProgram(const char16_t* commandLine);
