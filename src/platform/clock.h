// The system clock: GetTickCount and Sleep, on the host's monotonic clock (real mode) or on
// a virtual clock that moves only when the program sleeps or a script waits (virtual mode).
#pragma once

#include "platform/types.h"

// Milliseconds since an arbitrary start; starts at a large value, wraps after 49.7 days.
DWORD GetTickCount();
// Real mode: sleeps. Virtual mode: moves the virtual clock by ms (and runs the sleep hook).
void Sleep(DWORD ms);

void setVirtualClock(bool on);
bool clockIsVirtual();
// Moves the virtual clock forward by ms (no effect in real mode).
void advanceVirtualClock(DWORD ms);

// Called by Sleep before it returns, with the time slept, so the front end can keep the
// panel and the window alive during blocking animations. Null for none.
using SleepHook = void (*)(DWORD ms);
void setSleepHook(SleepHook hook);
