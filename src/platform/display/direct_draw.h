// The DirectDraw subset the program uses to reach the display memory: a DirectDraw object,
// its capabilities, the primary surface and its Lock / Unlock. The primary surface is the
// emulated display memory itself. Reached through "ddraw.dll" (module_loader.h), which exists
// only on panels that have DirectDraw.
#pragma once

#include "platform/display/device_context.h"
#include "platform/types.h"

struct RECT;

constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT makeDirectDrawError(unsigned code) {
    return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_INVALIDCAPS = makeDirectDrawError(100);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = makeDirectDrawError(212);
constexpr HRESULT DDERR_SURFACEBUSY = makeDirectDrawError(430);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = makeDirectDrawError(564);
constexpr HRESULT DDERR_NOTLOCKED = makeDirectDrawError(584);
constexpr HRESULT DDERR_NODIRECTDRAWHW = makeDirectDrawError(615);

// DDSURFACEDESC::dwFlags: which fields are valid.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_XPITCH = 0x00000010;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;

// DDSCAPS::dwCaps.
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000040;

// DDPIXELFORMAT::dwFlags.
constexpr DWORD DDPF_RGB = 0x00000040;

// Lock flags.
constexpr DWORD DDLOCK_WAITNOTBUSY = 0x00000008;

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

// A surface description: 108 bytes with the phone's 4-byte pointers, 112 on a 64-bit host.
// dwSize must hold sizeof(DDSURFACEDESC) whenever one is passed in.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;  // bytes from one screen row to the next down
    LONG lXPitch; // bytes from one screen pixel to the next to the right
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    void* lpSurface; // screen pixel (0, 0) while locked
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
    DWORD dwSurfaceSize;
};
static_assert(sizeof(DDSURFACEDESC) == (sizeof(void*) == 4 ? 108 : 112));

// Capabilities of the driver or of the emulation layer; dwSize must hold sizeof(DDCAPS).
struct DDCAPS {
    DWORD dwSize;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwCaps;
    DWORD dwCaps2;
    DDSCAPS ddsCaps; // the kinds of surface that can be made
};

struct IDirectDrawSurface {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Only the whole surface (rect null) can be locked, once at a time. Fills desc (whose
    // dwSize must be set) with the surface's size, pitches, pixel format and address.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;

  protected:
    ~IDirectDrawSurface() = default;
};

struct IDirectDraw {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // Either argument may be null, not both.
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
    // Makes the primary surface (the only kind there is), one per DirectDraw object, after
    // SetCooperativeLevel. The surface keeps its DirectDraw object alive.
    virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface,
                                  void* outer) = 0;

  protected:
    ~IDirectDraw() = default;
};

// guid and outer must be null. DDERR_NODIRECTDRAWHW on a panel without DirectDraw.
HRESULT DirectDrawCreate(void* guid, IDirectDraw** directDraw, void* outer);
using DirectDrawCreateFunction = HRESULT (*)(void* guid, IDirectDraw** directDraw, void* outer);

// How many DirectDraw objects and surfaces are alive (for checking that none is left over).
int directDrawObjectsAlive();
