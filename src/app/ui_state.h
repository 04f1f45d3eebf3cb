// Which screen is shown and what lies over it, and the shell's one-byte flags.
#pragma once

#include <cstdint>

enum UiState : uint8_t { FolderList = 0, Grid = 1, Viewer = 2, Zoom = 3 };

enum OverlayState : uint8_t {
    None = 0,
    ConfirmDelete = 1,
    ChooseZaveWallpaper = 2,
    ConfirmQuit = 3,
    ChooseZaveFolderWallpaper = 4,
    PictureMenu = 5,
    FolderMenu = 6,
};

extern uint8_t uiState;      // a UiState; starts in Grid
extern uint8_t overlayState; // an OverlayState; starts at None
extern bool menuOpen;
extern bool firstActivation;
extern bool redrawNeeded;
extern bool barsVisible;
extern bool barsShown;
extern bool keysLocked;
extern bool keyScrolling;
extern uint32_t keyHoldStart;

// Every flag back to its value at program start (for a fresh start in tests).
void resetUiState();
