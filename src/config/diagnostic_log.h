// The diagnostic log "zaz.log": one time-stamped line per event, UTF-16LE, next to the
// program's file. Opened before the program's main work starts and closed at process exit.
#pragma once

#include "platform/types.h"

extern HANDLE logFile;

void openLogFile(const char16_t* name);
// Writes one line holding text as it is (never read as a format).
void writeLogLine(const char16_t* text);
// printf-style, wide; the formatted message is cut to 255 characters.
void logMessage(const char16_t* format, ...);
// Writes "quit", flushes and closes the file.
void closeLogFile();

// Opens "zaz.log" and has closeLogFile run at process exit; the program's start calls it
// once, before anything logs. Later calls do nothing.
void startDiagnosticLog();
