// Composing and presenting each frame, and bringing the screens back after start-up and
// re-activation.
#pragma once

void renderFrame();
void resumeScreens();
void minimizeWithFade();
bool handleCornerTap(int x, int y);
