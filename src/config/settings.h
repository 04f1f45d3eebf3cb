// The program's settings in the registry key HKEY_CURRENT_USER\Software\Dizez\ZAZ, read once
// at start-up and written back value by value when they change.
#pragma once

#include <cstdint>

#include "platform/types.h"

extern uint8_t debugOn;                    // non-zero: optional log lines, sensors, turning
extern char16_t cacheFolderPath[MAX_PATH]; // always ends in a backslash once loaded
extern uint8_t pictureAngle;               // orientation code 0, 1, 2 or 4
extern uint8_t maxZoomLevel;               // 2..5 in memory
extern bool sortByTime;
extern bool sortAscending;
extern char16_t timeFormat[10]; // the lock-screen program's clock format; empty: the system's

void loadSettings();
void writeAllSettings(HKEY key);
void storeOpenFilename(const char16_t* path);
void storeLastFolder();
void storeLastAngle();
void storeSortOrder();

// Puts every setting back to its value before loadSettings (for a fresh start in tests).
void resetSettings();
