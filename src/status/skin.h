// The skin: the pictures of the bars loaded from the gfx folder next to the program, the
// fixed pictures and brushes made from them, and the status bar drawn with them.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "raster/image.h"

extern char16_t programFolder[MAX_PATH]; // the folder of the program's own file

extern Image barSkin;        // gfx\sttopbar.png, scaled into menuBackground
extern Image backgroundSkin; // gfx\stbg.png, background of the lists
extern Image buttonSkin;     // gfx\stbutton.png: faces normal, pressed, main bar's left button
extern Image subfolderMark;  // gfx\subbutton.png
extern Image menuEntrySkin;  // gfx\stbuttonL.png: faces normal, pressed
extern Image systemIcons;    // gfx\system.png: the status icon strip
extern Image menuBackground; // background of the button bar, dialog bars and popup menu
extern Image creditImage;    // the version text

extern Brush shadeBrush;  // black, the status bar's band
extern Brush signalBrush; // the signal bars

// Where each icon code lies in systemIcons: source x and width (the height is the strip's).
constexpr int systemIconCount = 8;
constexpr int systemIconX[systemIconCount] = {0, 23, 45, 67, 88, 110, 152, 170};
constexpr int systemIconWidth[systemIconCount] = {22, 20, 20, 20, 15, 22, 17, 18};

extern uint8_t topBarFade; // the status bar's opacity: 0..15 in steps of 5

// Loads the skin and makes the fixed pictures and brushes; reads the signal strength once and
// tells the lock-screen program the program's window.
void loadSkin();
// Posts the program's window to the lock-screen program's "Divedi" window (32804, then 32818,
// the window looked up again for each), when it runs.
void tellLockScreenWindow(HWND window);
// Draws the status bar into the back buffer and moves its fade and charge pulse one step.
void drawTopBar();

// Every skin picture and value back to its state at program start (for tests).
void resetSkin();
