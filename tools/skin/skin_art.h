// The pictures of our skin, each drawn at the size the program lays its bars out with.
#pragma once

#include "canvas.h"

Canvas drawBarBackground();  // gfx\sttopbar.png
Canvas drawListBackground(); // gfx\stbg.png
Canvas drawButtons();        // gfx\stbutton.png: normal, pressed, back
Canvas drawSubfolderMark();  // gfx\subbutton.png
Canvas drawMenuEntries();    // gfx\stbuttonL.png: normal, pressed
Canvas drawStatusIcons();    // gfx\system.png
Canvas drawNullPicture();    // gfx\null.png

// Where each status icon lies in the strip (source x and width), by icon code.
constexpr int statusIconX[8] = {0, 23, 45, 67, 88, 110, 152, 170};
constexpr int statusIconWidth[8] = {22, 20, 20, 20, 15, 22, 17, 18};
constexpr int statusIconHeight = 16;
