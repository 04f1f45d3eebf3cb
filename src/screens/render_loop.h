// Composing and presenting each frame, and bringing the screens back after start-up and
// re-activation.
#pragma once

#include <cstdint>

// Opacity level of the scroll indicators (0..12); 0 is not drawn.
extern uint8_t indicatorFade;
// Where the last viewer frame drew the shown picture (frame pixels); slides start there.
extern int shownPictureX;

void renderFrame();
void resumeScreens();
void minimizeWithFade();
bool handleCornerTap(int x, int y);
