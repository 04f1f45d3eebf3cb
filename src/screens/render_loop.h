// Composing and presenting each frame, and bringing the screens back after start-up and
// re-activation.
#pragma once

#include <cstdint>

// Opacity level of the scroll indicators (0..12); 0 is not drawn.
extern uint8_t indicatorFade;
// Where the last viewer frame drew the shown picture (frame pixels); slides start there.
extern int shownPictureX;

void renderFrame();
// The drawing of renderFrame into the back buffer, without presenting it.
void composeFrame();
void resumeScreens();
void minimizeWithFade();
bool handleCornerTap(int x, int y);
// Copies the grid cell after index onto cell index inside gridImage (one cell per call; the
// delete action walks from the deleted cell to the end).
void removeGridCell(int index);
