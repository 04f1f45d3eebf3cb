/*
 * Defines the shell's shared state with its start values; resetUiState repeats them, so a changed
 * start value must be changed in both places.
 */
#include "app/ui_state.h"

uint8_t uiState = Grid;
uint8_t overlayState = None;
bool menuOpen = false;
bool firstActivation = true;
bool redrawNeeded = true;
bool barsVisible = true;
bool barsShown = true;
bool keysLocked = false;
bool keyScrolling = false;
uint32_t keyHoldStart = 0;

void resetUiState() {
    uiState = Grid;
    overlayState = None;
    menuOpen = false;
    firstActivation = true;
    redrawNeeded = true;
    barsVisible = true;
    barsShown = true;
    keysLocked = false;
    keyScrolling = false;
    keyHoldStart = 0;
}
