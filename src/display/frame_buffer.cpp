/*
 * Keeps a 16-bit picture of the screen in memory and copies it whole to the display. Opening finds
 * the display memory through the raw frame buffer or DirectDraw, checks its layout, starts key
 * input through GX.dll and allocates a back buffer of the same layout. Because the layouts match,
 * presenting is one block copy, and rotation is left to the view origin and steps that drawing
 * uses. Suspending makes drawing and presenting fail until resumed, and closing gives the library
 * handles and memory back.
 */
#include "display/frame_buffer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/display/display_settings.h"
#include "platform/display/gapi_input.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "platform/wide_string.h"
#include "raster/pixel_memory.h"

FrameBuffer frameBuffer;

namespace {
// Phones whose raw frame buffer is used first, whatever path was asked for: each entry is a
// prefix of the OEM information, compared without regard to case over its own length.
struct DeviceModel {
    const char16_t* prefix;
    // Characters to compare, terminator not counted. If it were larger than the prefix, the
    // prefix's zero would be compared with a real character and the entry could not match.
    size_t length;
};
const DeviceModel deviceModels[] = {
    {u"HTC Touch", 9}, {u"MDA_compact_IV", 14}, {u"Xda_diamond", 11}, {u"TITA100", 7},
    {u"VOGU100", 7},   {u"NIKI100", 7},         {u"Kaiser", 6},       {u"Polaris", 7},
    {u"P3050", 5},     {u"Palm Treo 800w", 14},
};

bool prefersRawFrameBuffer(const char16_t* oem) {
    for (const DeviceModel& model : deviceModels) {
        size_t i = 0;
        // Stops at the end of a short OEM text: "KAISER120" matches "Kaiser", but "Kais" stops at
        // 4 and does not.
        while (i < model.length && oem[i] != 0 &&
               wideToUpper(oem[i]) == wideToUpper(model.prefix[i])) {
            ++i;
        }
        if (i == model.length) return true;
    }
    return false;
}

// The display memory in the back buffer's terms. A memory that runs backwards along the
// screen's rows or columns is described from its lowest address with positive steps, its
// rows being the screen's columns; start is how far that lowest address lies from the
// reported frame pointer. Only a memory whose rows follow each other without gaps can be
// mirrored by the back buffer: anything else is refused.
struct MemoryLayout {
    int32_t width;
    int32_t height;
    // Bytes from one pixel to the next in a row; rowPitch is the same from one row to the next.
    int32_t pixelStep;
    int32_t rowPitch;
    // In bytes, zero or negative.
    ptrdiff_t start;
};

// strideX and strideY are the byte distances between neighbouring columns and rows of the screen.
// On false, m may be partly or wholly filled and must not be used.
bool describeMemory(int32_t w, int32_t h, int32_t strideX, int32_t strideY, MemoryLayout& m) {
    uint32_t bytes = 0;
    if (!pixelBlockBytes(w, h, 2, bytes)) return false;
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    // The lowest 32-bit value has no positive counterpart, so negating it below would overflow.
    if (strideX == lowest || strideY == lowest) return false;
    m = {w, h, strideX, strideY, 0};
    // Columns run backwards, so each screen column becomes a row. For 240x320 with strides -640
    // and 2, the result is 320x240 with a pitch of 640, starting 239 * 640 = 152960 bytes below
    // the frame pointer. If the rows run backwards too, their span is added.
    if (strideX < 0) {
        m.width = h;
        m.height = w;
        m.rowPitch = -strideX;
        m.pixelStep = 2;
        m.start = static_cast<ptrdiff_t>(w - 1) * strideX +
                  (strideY < 0 ? static_cast<ptrdiff_t>(h - 1) * strideY : 0);
    } else if (strideY < 0) {
        // With strides 640 and -2 on a 240x320 screen, a column is again a row of 320 pixels, and
        // its lowest address is 2 * 319 = 638 bytes before the frame pointer. An upside-down
        // screen with strides 2 and -480 also comes here, but fails the check below.
        m.width = h;
        m.height = w;
        m.rowPitch = strideX;
        m.pixelStep = 2;
        m.start = -2 * static_cast<ptrdiff_t>(h - 1);
    }
    // Two layouts are without gaps: pixels side by side in rows (240 wide, pitch 480) or in
    // columns (320 high, pixel step 640). Padding at the end of a row fails both tests.
    return (m.pixelStep == 2 && m.rowPitch == 2 * m.width) ||
           (m.rowPitch == 2 && m.pixelStep == 2 * m.height);
}

// Answers yes or no for the two opening functions; open calls describeMemory again for the layout
// itself.
bool mirrorable(int32_t w, int32_t h, int32_t strideX, int32_t strideY) {
    MemoryLayout m{};
    return describeMemory(w, h, strideX, strideY, m);
}
} // namespace

FrameBuffer::~FrameBuffer() {
    releaseDevice();
}

void FrameBuffer::releaseDirectDraw() {
    // The surface goes before the object that made it, and both before ddraw.dll, which holds the
    // code of their Release. Clearing the pointers lets this run again on a half-opened or already
    // released device.
    if (primarySurface != nullptr) primarySurface->Release();
    primarySurface = nullptr;
    if (directDraw != nullptr) directDraw->Release();
    directDraw = nullptr;
    if (ddrawModule != nullptr) FreeLibrary(ddrawModule);
    ddrawModule = nullptr;
    directDrawCreate = nullptr;
}

void FrameBuffer::releaseDevice() {
    releaseDirectDraw();
    screenMemory = nullptr;
    freePixels(backBuffer);
    backBuffer = nullptr;
    // The corners and the view origin point into the back buffer, so they become invalid with it.
    topRightCorner = nullptr;
    bottomLeftCorner = nullptr;
    viewOrigin = nullptr;
    if (gxModule != nullptr) FreeLibrary(gxModule);
    gxModule = nullptr;
    // The function pointers lead into GX.dll and must not outlive it; close therefore calls
    // closeInput before it comes here.
    openInput = nullptr;
    closeInput = nullptr;
}

bool FrameBuffer::openRawFrameBuffer(HWND window) {
    HDC dc = GetDC(window);
    if (dc == nullptr) return false;
    RawFrameBufferInfo info{};
    bool opened = false;
    if (ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, reinterpret_cast<char*>(&info)) >
        0) {
        bitsPerPixel = info.wBPP;
        width = info.cxPixels;
        height = info.cyPixels;
        deviceStrideX = info.cxStride;
        deviceStrideY = info.cyStride;
        screenMemory = static_cast<uint8_t*>(info.pFramePointer);
        const bool knownFormat = info.wFormat == FORMAT_565 || info.wFormat == FORMAT_555;
        if (knownFormat && screenMemory != nullptr &&
            mirrorable(width, height, deviceStrideX, deviceStrideY)) {
            pixelFormat = info.wFormat == FORMAT_565 ? pixelFormatRgb565 : pixelFormatRgb555;
            opened = true;
        } else {
            // The refused address is cleared so that nothing copies to it, and the error code is
            // left for open to return.
            screenMemory = nullptr;
            SetLastError(ERROR_NOT_SUPPORTED);
        }
    }
    // Reached on success and refusal alike, so the device context is given back either way.
    ReleaseDC(window, dc);
    return opened;
}

bool FrameBuffer::openDirectDraw(HWND window) {
    // Shared exit for failures after the library is loaded: releases what exists so far and leaves
    // an error code, so that open can try the other path.
    auto fail = [this]() {
        releaseDirectDraw();
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    };
    ddrawModule = LoadLibraryW(u"ddraw.dll");
    if (ddrawModule == nullptr) return false;
    directDrawCreate = reinterpret_cast<DirectDrawCreateFunction>(
        GetProcAddress(ddrawModule, u"DirectDrawCreate"));
    if (directDrawCreate == nullptr) return fail();
    if (directDrawCreate(nullptr, &directDraw, nullptr) != DD_OK) {
        // A failed creation leaves nothing to release, so the pointer is cleared before fail runs
        // releaseDirectDraw.
        directDraw = nullptr;
        return fail();
    }
    if (directDraw->SetCooperativeLevel(window, 0) != DD_OK) return fail();
    surfaceDesc = DDSURFACEDESC{};
    surfaceDesc.dwSize = sizeof(DDSURFACEDESC);
    DDCAPS driverCaps{};
    DDCAPS emulationCaps{};
    driverCaps.dwSize = sizeof(DDCAPS);
    emulationCaps.dwSize = sizeof(DDCAPS);
    if (directDraw->GetCaps(&driverCaps, &emulationCaps) != DD_OK ||
        !(driverCaps.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
        return fail();
    }
    surfaceDesc.dwFlags = DDSD_CAPS;
    surfaceDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (directDraw->CreateSurface(&surfaceDesc, &primarySurface, nullptr) != DD_OK) {
        primarySurface = nullptr;
        return fail();
    }
    // The description used for creating the surface is cleared, so that Lock fills in a fresh one
    // with its size set.
    surfaceDesc = DDSURFACEDESC{};
    surfaceDesc.dwSize = sizeof(DDSURFACEDESC);
    // Locked here just to learn the size, strides and address. It is unlocked again at once, and
    // present locks it anew for each copy.
    if (primarySurface->Lock(nullptr, &surfaceDesc, DDLOCK_WAITNOTBUSY, nullptr) != DD_OK) {
        return fail();
    }
    width = static_cast<int32_t>(surfaceDesc.dwWidth & 0xFFFF);
    height = static_cast<int32_t>(surfaceDesc.dwHeight & 0xFFFF);
    bitsPerPixel = static_cast<int32_t>(surfaceDesc.ddpfPixelFormat.dwRGBBitCount);
    deviceStrideX = surfaceDesc.lXPitch;
    deviceStrideY = surfaceDesc.lPitch;
    screenMemory = static_cast<uint8_t*>(surfaceDesc.lpSurface);
    pixelFormat = pixelFormatRgb565;
    primarySurface->Unlock(nullptr);
    if (screenMemory == nullptr || !mirrorable(width, height, deviceStrideX, deviceStrideY)) {
        screenMemory = nullptr;
        return fail();
    }
    return true;
}

// Returns 1 on success, 0 when the back buffer can't be allocated, and otherwise an error code. On
// entry path is the way wanted, on return the way used, which can differ through the model list or
// the fallback.
DWORD FrameBuffer::open(HWND window, uint8_t& path) {
    // A second open starts from nothing; the GAPI module stays loaded.
    releaseDirectDraw();
    freePixels(backBuffer);
    backBuffer = nullptr;
    screenMemory = nullptr;
    topRightCorner = bottomLeftCorner = viewOrigin = nullptr;

    char16_t oem[128] = {};
    SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0);
    uint8_t requested = path;
    if (prefersRawFrameBuffer(oem)) requested = rawFrameBufferPath;

    bool opened = false;
    if (requested == rawFrameBufferPath) {
        opened = openRawFrameBuffer(window);
        // Each way falls back to the other, and requested follows the one that worked, because
        // present chooses its copy by it.
        if (!opened && openDirectDraw(window)) {
            opened = true;
            requested = directDrawPath;
        }
    } else {
        opened = openDirectDraw(window);
        if (opened) {
            requested = directDrawPath;
        } else if (openRawFrameBuffer(window)) {
            opened = true;
            requested = rawFrameBufferPath;
        }
    }
    mode = requested;
    path = requested;

    auto noDevice = [this]() -> DWORD {
        releaseDirectDraw();
        screenMemory = nullptr;
        lastError = frameBufferNoDevice;
        DWORD code = GetLastError();
        // 1 would read as success to the caller.
        if (code == 1) {
            code = ERROR_NOT_SUPPORTED;
            SetLastError(code);
        }
        return code;
    };
    if (!opened) return noDevice();

    // Loaded on the first open and kept for later ones. Both entry points are needed; with one
    // missing, the module is unloaded so that the next open tries afresh.
    if (gxModule == nullptr) {
        gxModule = LoadLibraryW(u"GX.dll");
        if (gxModule == nullptr) return noDevice();
        openInput = reinterpret_cast<GXInputFunction>(GetProcAddress(gxModule, gxOpenInputEntry));
        closeInput = reinterpret_cast<GXInputFunction>(GetProcAddress(gxModule, gxCloseInputEntry));
        if (openInput == nullptr || closeInput == nullptr) {
            FreeLibrary(gxModule);
            gxModule = nullptr;
            openInput = closeInput = nullptr;
            return noDevice();
        }
    }
    openInput();

    pixelStep = deviceStrideX;
    rowPitch = deviceStrideY;
    MemoryLayout layout{};
    // The result needs no check: the opening functions accepted these same numbers through
    // mirrorable.
    describeMemory(width, height, deviceStrideX, deviceStrideY, layout);
    backBufferBytes = width * height * 2;
    backBuffer = static_cast<uint16_t*>(reallocatePixels(nullptr, backBufferBytes));
    if (backBuffer == nullptr) {
        lastError = frameBufferNoMemory;
        return 0;
    }

    // From here on the size and steps describe the memory and no longer the reported screen; width
    // and height are exchanged if it runs backwards.
    width = layout.width;
    height = layout.height;
    pixelStep = layout.pixelStep;
    rowPitch = layout.rowPitch;
    // Moves to the lowest address, so that the forward copy in present covers exactly the display
    // memory.
    screenMemory += layout.start;

    auto* base = reinterpret_cast<uint8_t*>(backBuffer);
    // For 240x320 with step 2 and pitch 480, the right corner is at byte 478 and the bottom left
    // one at 153120. setOrientation uses both, so they must be set before it is called.
    topRightCorner = base + static_cast<ptrdiff_t>(pixelStep) * (width - 1);
    bottomLeftCorner = base + static_cast<ptrdiff_t>(rowPitch) * (height - 1);

    setOrientation(currentDisplayOrientation());
    return 1;
}

bool FrameBuffer::close() {
    if (closeInput != nullptr) closeInput();
    releaseDevice();
    return true;
}

// Nothing is locked here; drawing goes to the back buffer, and the display surface is touched in
// present.
bool FrameBuffer::beginDraw() {
    if (suspended) {
        lastError = frameBufferSuspended;
        return false;
    }
    return true;
}

bool FrameBuffer::endDraw() {
    return beginDraw();
}

bool FrameBuffer::present() {
    if (suspended) {
        lastError = frameBufferSuspended;
        return false;
    }
    if (backBuffer == nullptr || screenMemory == nullptr) return false;
    const size_t bytes = static_cast<size_t>(backBufferBytes);
    if (mode == directDrawPath) {
        // The address recorded at open is used; a surface that cannot be locked shows nothing.
        if (primarySurface == nullptr ||
            primarySurface->Lock(nullptr, &surfaceDesc, DDLOCK_WAITNOTBUSY, nullptr) != DD_OK) {
            return false;
        }
        // One copy is enough because describeMemory lets through just memory without gaps, in the
        // back buffer's own layout.
        std::memcpy(screenMemory, backBuffer, bytes);
        primarySurface->Unlock(nullptr);
        return true;
    }
    if (mode == rawFrameBufferPath) {
        std::memcpy(screenMemory, backBuffer, bytes);
        return true;
    }
    return false;
}

bool FrameBuffer::suspend() {
    // Input is given up along with the display; resume opens it again before drawing is allowed.
    if (closeInput != nullptr) closeInput();
    suspended = 1;
    return true;
}

bool FrameBuffer::resume() {
    if (openInput != nullptr) openInput();
    suspended = 0;
    return true;
}

// Sets where view pixel (0,0) lies and how many bytes a step right or down takes. The pixels in
// the buffer are not moved, so the view must be drawn again after a change.
FrameBuffer& FrameBuffer::setOrientation(int orientation) {
    switch (orientation) {
    case 1:
        // The view's x runs up the memory's columns and its y to the right. With 240x320 the view
        // is 320x240: view (0,0) is memory pixel (0,319), and view (319,0) is (0,0).
        viewOrigin = bottomLeftCorner;
        viewWidth = height;
        viewHeight = width;
        viewStepX = -rowPitch;
        viewStepY = pixelStep;
        break;
    case 4:
        // The opposite turn: x runs down and y to the left, so with 240x320 view (0,0) is memory
        // pixel (239,0), and view (0,239) is (0,0).
        viewOrigin = topRightCorner;
        viewWidth = height;
        viewHeight = width;
        viewStepX = rowPitch;
        viewStepY = -pixelStep;
        break;
    default:
        // Values other than 1 and 4 use the memory as it lies.
        viewOrigin = reinterpret_cast<uint8_t*>(backBuffer);
        viewWidth = width;
        viewHeight = height;
        viewStepX = pixelStep;
        viewStepY = rowPitch;
        break;
    }
    return *this;
}

int currentDisplayOrientation() {
    DEVMODEW devMode{};
    devMode.dmSize = sizeof(DEVMODEW);
    devMode.dmFields = DM_DISPLAYORIENTATION;
    // CDS_TEST asks without changing the display mode. The structure starts zeroed, so if the call
    // fills in nothing, the result is 0, the unrotated view.
    ChangeDisplaySettingsEx(nullptr, &devMode, nullptr, CDS_TEST, nullptr);
    return static_cast<int>(devMode.dmDisplayOrientation & 0xFF);
}
