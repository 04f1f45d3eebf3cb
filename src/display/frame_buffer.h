// The one display object: it reaches the display memory (the raw frame buffer escape or the
// DirectDraw primary surface), owns a back buffer laid out exactly like that memory, describes
// a drawing view of it turned to the screen's orientation, holds the GAPI input capture while
// the program is in front and refuses drawing while it is in the background.
#pragma once

#include <cstdint>

#include "platform/display/device_context.h"
#include "platform/display/direct_draw.h"
#include "platform/display/module_loader.h"
#include "platform/types.h"
#include "raster/image.h"

// lastError codes.
constexpr int32_t frameBufferNoDevice = 100;
constexpr int32_t frameBufferNoMemory = 102;
constexpr int32_t frameBufferSuspended = 105;
constexpr int32_t frameBufferNullObject = 113;

// Device paths.
constexpr uint8_t rawFrameBufferPath = 1;
constexpr uint8_t directDrawPath = 2;

// Device memory pixel formats.
constexpr int32_t pixelFormatRgb565 = 0x80;
constexpr int32_t pixelFormatRgb555 = 0x40;

using GXInputFunction = int (*)();

struct FrameBuffer {
    int32_t pixelStep = 0; // bytes from one back-buffer pixel to the next along a row
    int32_t rowPitch = 0;  // bytes from one back-buffer row to the next
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t viewStepX = 0; // bytes from one view pixel to the next along a view row
    int32_t viewStepY = 0; // bytes from one view row to the next
    uint8_t* topRightCorner = nullptr;
    uint8_t* bottomLeftCorner = nullptr;
    uint16_t* backBuffer = nullptr;
    uint8_t* viewOrigin = nullptr; // view pixel (0, 0)
    uint8_t* screenMemory = nullptr;
    int32_t width = 0; // display memory size in its own order
    int32_t height = 0;
    int32_t deviceStrideX = 0;
    int32_t deviceStrideY = 0;
    int32_t bitsPerPixel = 0;
    int32_t pixelFormat = 0;
    IDirectDraw* directDraw = nullptr;
    DDSURFACEDESC surfaceDesc{};
    IDirectDrawSurface* primarySurface = nullptr;
    HMODULE gxModule = nullptr;
    HMODULE ddrawModule = nullptr;
    DirectDrawCreateFunction directDrawCreate = nullptr;
    uint8_t mode = 0; // the device path in use
    int32_t backBufferBytes = 0;
    int32_t suspended = 0;
    int32_t lastError = 0;
    GXInputFunction openInput = nullptr;
    GXInputFunction closeInput = nullptr;
    Brush* selectedBrush = nullptr;

    FrameBuffer() = default;
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // path: in, the preferred device path; out, the one opened. 1 when open; otherwise the
    // system's last error code (lastError 100) or 0 (lastError 102), and there is no back
    // buffer.
    DWORD open(HWND window, uint8_t& path);
    bool close();
    bool beginDraw();
    bool endDraw();
    bool present();
    bool suspend();
    bool resume();
    FrameBuffer& setOrientation(int orientation);

    // The previously selected brush; null (and the selection unchanged) for a null brush
    // (lastError 113) or one that is not a Brush.
    Brush* select(Brush* brush);
    // Fills x1 <= x < x2, y1 <= y < y2 of the back buffer in its memory coordinates (corners
    // in either order) with the selected brush at level alpha (32 opaque). False when there is
    // no back buffer or no brush.
    bool fillRect(int x1, int y1, int x2, int y2, int alpha);
    bool clear(int fillByte);
    // Darken the screen in stages (31, 31 - step, ... above 9), or brighten the back buffer
    // up from level 8 to 32, presenting each stage.
    bool fadeOut(int step);
    bool fadeIn(int step);

  private:
    bool openRawFrameBuffer(HWND window);
    bool openDirectDraw(HWND window);
    void releaseDirectDraw();
    void releaseDevice();
};

// The program's display.
extern FrameBuffer frameBuffer;

// The system's display orientation now (0, 1, 2 or 4), as the frame buffer asks for it when it
// opens.
int currentDisplayOrientation();
