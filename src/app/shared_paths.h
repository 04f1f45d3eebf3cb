// The path buffers the shell shares with the other subsystems, MAX_PATH characters each.
#pragma once

#include "platform/types.h"

extern char16_t browsedFolder[MAX_PATH]; // the folder the folder list shows
extern char16_t gridFolder[MAX_PATH];    // the folder the grid shows
extern char16_t savedBrowsedFolder[MAX_PATH];
extern char16_t pictureToOpen[MAX_PATH]; // the picture to open in the viewer; empty for none
extern char16_t pathScratch[MAX_PATH];

// browsedFolder without its last part ("\" for a folder of the root).
void cutBrowsedFolder();

// True when path opens for reading as an existing file (a folder does not).
bool fileExists(const char16_t* path);
