// The emulated display memory of the phone: one block of 16-bit pixels laid out as the
// device's panel scans it, reached by the program through the raw frame buffer escape or the
// DirectDraw primary surface, and read back upright for screenshots and the front ends.
//
// The panel follows the current device profile unless a panel has been set explicitly. Its
// memory is replaced when its geometry changes, so a panel is changed only while no
// FrameBuffer is open on it. Main thread only, like the display itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device_profile.h"
#include "platform/types.h"

// Which step of the DirectDraw stand-in fails on purpose (a panel whose driver misbehaves).
enum class DirectDrawFault { None, Create, CooperativeLevel, Caps, CreateSurface, Lock };

struct DisplayPanel {
    // The memory in its own order: memoryWidth pixels per memory row, memoryHeight rows.
    int memoryWidth = 0;
    int memoryHeight = 0;
    // Bytes from one screen pixel to the next to the right, and from one screen row to the
    // next down (negative for a panel mounted turned or mirrored).
    int strideX = 0;
    int strideY = 0;
    bool rgb555 = false;
    bool hasRawFrameBuffer = false;
    bool hasDirectDraw = false;
    bool hasGapi = true;
    // The format code the raw frame buffer escape reports: 1 RGB565, 2 RGB555, anything else
    // is a format the program cannot use.
    WORD rawFormat = 1;
    DirectDrawFault directDrawFault = DirectDrawFault::None;
};

// The panel a device profile describes.
DisplayPanel panelOfProfile(const DeviceProfile& profile);

// Makes panel the display of this run (until resetDisplayPanel) and gives it fresh, black
// memory. False, with nothing changed, when the strides do not walk the memory block exactly
// (every screen pixel a distinct 16-bit cell of it) or the memory cannot be had.
bool useDisplayPanel(const DisplayPanel& panel);
// Goes back to the panel of the current device profile.
void resetDisplayPanel();

// The panel in use, its memory made on first use.
const DisplayPanel& displayPanel();
// The screen in the panel's own upright position: width x height screen pixels.
int displayScreenWidth();
int displayScreenHeight();
// Address of screen pixel (0, 0); the others lie at strideX and strideY steps from it.
uint8_t* displayFramePointer();
// The whole block, lowest address first.
uint8_t* displayMemoryBase();
size_t displayMemoryBytes();

// The screen as the user sees it while holding the phone in the given display orientation
// (0, 1, 2 or 4; any other value counts as 0), as the panel's 16-bit values, row by row. For
// 1 and 4 the picture is turned a quarter (its width is the screen's height): orientation 1
// shows the screen's left column as the top row, orientation 4 its right column.
bool readDisplayPixels(int orientation, std::vector<uint16_t>& pixels, int& width, int& height);
// The same as 8-bit RGB triplets, each channel of the panel's format widened by bit
// replication (5 bits b become b << 3 | b >> 2, 6 bits b << 2 | b >> 4), so the exact panel
// value can be read back from a screenshot.
bool readDisplayRgb(int orientation, std::vector<uint8_t>& rgb, int& width, int& height);
