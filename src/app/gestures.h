// One-finger gestures: the lists follow the finger, coast after a flick and bounce back from
// their ends; the press flags and highlights record what the finger went down on.
#pragma once

#include <cstdint>

struct PressRect {
    bool set;
    int left, top, right, bottom; // frame pixels
};

extern bool dragging;
extern int pointerX, pointerY;
extern int previousX, previousY;
extern int pressX, pressY;
extern uint32_t pressTime;
extern uint32_t lastMoveTime;
extern int lastMoveInterval;
extern double coastX, coastY;
extern int coastTimeX, coastTimeY;
extern double speedX, speedY;
extern double previousSpeedX, previousSpeedY;
extern uint32_t lastReleaseTime;
extern int listOffset;
extern bool overscrolled;
extern PressRect pressedCell;
extern PressRect pressedRow;

void onPointerDown(int x, int y);
void onPointerMove(int x, int y);
void onPointerUp(int x, int y);
// The per-tick coasting, after each frame.
void physicsStep();
void scrollListBy(int d);
// After the scroll limits are computed anew: a list lying beyond them is put at its nearer
// end (at the top when it now fits, where no finger could move it any more).
void keepListOffsetWithinLimits();
bool pressLongerThan50ms();
bool pressLongerThan100ms();

// Every value back to its state at program start (for tests).
void resetGestures();
