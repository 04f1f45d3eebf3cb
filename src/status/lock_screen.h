// The boundary with the lock-screen program: its two windows, found by name, and the
// messages posted to them. Every post is fire and forget; nothing is posted when the
// window is not there.
#pragma once

#include "platform/types.h"

void postToDivedi(UINT message, WPARAM wParam);
void postToZave(UINT message, WPARAM wParam);
