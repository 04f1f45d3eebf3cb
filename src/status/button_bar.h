// The bottom of every screen: the button bar, the confirmation and choice bars with their
// question, and the popup menu sliding up from the bar.
#pragma once

#include <cstdint>

#include "raster/image.h"

extern uint8_t bottomBarFade; // the bar's opacity: 0..24 in steps of 8
extern int menuOpenTop;       // where the open menu's top rests (logical pixels)
extern int menuEntryCount;
constexpr int menuLabelCount = 5;
extern Image menuLabels[menuLabelCount];

// Draws the bar, the open bar's dialog or the popup menu into the back buffer, then moves the
// bar's fade or the menu one step.
void drawBottomBar();
// Renders the entry texts of the menu the overlay state names and sets where it opens to.
void preparePopupMenu();
// Renders the two sort entries of the folder menu, the active order with its direction arrow.
void renderSortMenuTexts();

// Every value back to its state at program start (for tests).
void resetButtonBar();
