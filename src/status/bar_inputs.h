// What the shell sets for the bars to draw: the press flags of the bar buttons and the popup
// menu's entries, the question of the open confirmation or choice bar, the shown picture's
// name, and whether the picture menu offers its contact entry.
#pragma once

#include "raster/image.h"

extern bool leftButtonPressed;
extern bool middleButtonPressed;
extern bool rightButtonPressed;
extern bool okPressed;
extern bool cancelPressed;
constexpr int menuEntryLimit = 5;
extern bool menuEntryPressed[menuEntryLimit];
extern bool menuCancelPressed;

extern bool contactEntryAllowed;
extern Image dialogTextImage;  // the question of the open bar
extern Image pictureNameImage; // the shown picture's path

// Every flag back to its state at program start (for tests).
void resetBarInputs();
