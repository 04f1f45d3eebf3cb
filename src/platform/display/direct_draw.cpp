/*
 * Gives the program a small DirectDraw whose primary surface is the emulated display memory, with
 * no copy in between. The calls build on each other: DirectDrawCreate, SetCooperativeLevel,
 * CreateSurface, then Lock and Unlock in pairs. Both objects are reference counted; the surface
 * holds a reference to its DirectDraw object, which keeps only a plain pointer back. Several steps
 * first ask the current panel whether they are to fail on purpose.
 */
#include "platform/display/direct_draw.h"

#include <atomic>
#include <new>

#include "platform/display/display_memory.h"

namespace {
std::atomic<int> objectsAlive{0};

// The panel is asked anew at each step, so a fault set after an object was made still takes effect
// on its next call.
bool faultAt(DirectDrawFault step) {
    return displayPanel().directDrawFault == step;
}

class DirectDraw;

class PrimarySurface final : public IDirectDrawSurface {
  public:
    explicit PrimarySurface(DirectDraw* owner);
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;

  private:
    // Private, so the object cannot be deleted from outside or put on the stack; it ends through
    // Release.
    ~PrimarySurface();
    DirectDraw* owner_;
    ULONG references_ = 1;
    bool locked_ = false;
};

class DirectDraw final : public IDirectDraw {
  public:
    DirectDraw() { ++objectsAlive; }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is kept in a local because references_ no longer exists once the object has
        // deleted itself.
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override {
        if (faultAt(DirectDrawFault::CooperativeLevel)) return DDERR_GENERIC;
        cooperative_ = true;
        return DD_OK;
    }
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override {
        if (driverCaps == nullptr && emulationCaps == nullptr) return DDERR_INVALIDPARAMS;
        // Both sizes are checked before either record is written, so a wrong size in one leaves
        // the other untouched as well.
        if ((driverCaps != nullptr && driverCaps->dwSize != sizeof(DDCAPS)) ||
            (emulationCaps != nullptr && emulationCaps->dwSize != sizeof(DDCAPS))) {
            return DDERR_INVALIDPARAMS;
        }
        const DWORD memory = static_cast<DWORD>(displayMemoryBytes());
        if (driverCaps != nullptr) {
            *driverCaps = DDCAPS{};
            driverCaps->dwSize = sizeof(DDCAPS);
            driverCaps->dwVidMemTotal = memory;
            // A driver that cannot make a primary surface is how a broken display looks.
            driverCaps->ddsCaps.dwCaps =
                faultAt(DirectDrawFault::Caps) ? 0 : DDSCAPS_PRIMARYSURFACE;
        }
        // Apart from its size the emulation record stays zero: no surface kinds and no memory are
        // offered there.
        if (emulationCaps != nullptr) {
            *emulationCaps = DDCAPS{};
            emulationCaps->dwSize = sizeof(DDCAPS);
        }
        return DD_OK;
    }
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, void* outer) override {
        if (desc == nullptr || surface == nullptr || outer != nullptr ||
            desc->dwSize != sizeof(DDSURFACEDESC)) {
            return DDERR_INVALIDPARAMS;
        }
        *surface = nullptr;
        // From here on a failure leaves the caller's surface pointer null; the argument errors
        // above return before it is written.
        if (!cooperative_) return DDERR_NOCOOPERATIVELEVELSET;
        if (!(desc->dwFlags & DDSD_CAPS) || !(desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
            return DDERR_INVALIDCAPS;
        }
        // One surface at a time: another can be made only after the last Release of the first has
        // cleared primary_ through surfaceGone.
        if (primary_ != nullptr) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        if (faultAt(DirectDrawFault::CreateSurface)) return DDERR_GENERIC;
        auto* made = new (std::nothrow) PrimarySurface(this);
        if (made == nullptr) return DDERR_OUTOFMEMORY;
        // Not counted as a reference: the surface already holds one on this object, and a counted
        // pointer back would keep both alive forever.
        primary_ = made;
        *surface = made;
        return DD_OK;
    }
    void surfaceGone() { primary_ = nullptr; }

  private:
    ~DirectDraw() { --objectsAlive; }
    ULONG references_ = 1;
    bool cooperative_ = false;
    PrimarySurface* primary_ = nullptr;
};

PrimarySurface::PrimarySurface(DirectDraw* owner) : owner_(owner) {
    ++objectsAlive;
    owner_->AddRef();
}

PrimarySurface::~PrimarySurface() {
    --objectsAlive;
    // Must come before the Release below, which may delete the owner. If the program let go of the
    // DirectDraw object first, its count went from 2 to 1, and this Release takes it to 0.
    owner_->surfaceGone();
    owner_->Release();
}

ULONG PrimarySurface::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT PrimarySurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD, HANDLE) {
    if (rect != nullptr || desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) {
        return DDERR_INVALIDPARAMS;
    }
    // The checks come before any write to desc, and locked_ is set only at the end, so a failed
    // Lock changes neither the description nor the state.
    if (locked_) return DDERR_SURFACEBUSY;
    if (faultAt(DirectDrawFault::Lock)) return DDERR_GENERIC;
    uint8_t* frame = displayFramePointer();
    if (frame == nullptr) return DDERR_GENERIC;
    const DisplayPanel& panel = displayPanel();
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_XPITCH |
                    DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->dwWidth = static_cast<DWORD>(displayScreenWidth());
    desc->dwHeight = static_cast<DWORD>(displayScreenHeight());
    // The pitches are signed and passed on as the panel has them: for the htc-touch profile lPitch
    // is -2 and lXPitch 640, so a caller must step by both and not assume rows that run upward in
    // memory.
    desc->lPitch = panel.strideY;
    desc->lXPitch = panel.strideX;
    desc->lpSurface = frame;
    desc->ddpfPixelFormat = DDPIXELFORMAT{};
    desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc->ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc->ddpfPixelFormat.dwRGBBitCount = 16;
    // With 555, red is bits 10 to 14 and green bits 5 to 9; with 565, green takes six bits, 5 to
    // 10, and red moves up to 11 to 15. Blue is the low five bits in both.
    if (panel.rgb555) {
        desc->ddpfPixelFormat.dwRBitMask = 0x7C00;
        desc->ddpfPixelFormat.dwGBitMask = 0x03E0;
    } else {
        desc->ddpfPixelFormat.dwRBitMask = 0xF800;
        desc->ddpfPixelFormat.dwGBitMask = 0x07E0;
    }
    desc->ddpfPixelFormat.dwBBitMask = 0x001F;
    desc->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    desc->dwSurfaceSize = static_cast<DWORD>(displayMemoryBytes());
    locked_ = true;
    return DD_OK;
}

// Nothing is copied back, since the caller wrote straight into the display memory; only the flag
// changes.
HRESULT PrimarySurface::Unlock(RECT*) {
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
}
} // namespace

HRESULT DirectDrawCreate(void* guid, IDirectDraw** directDraw, void* outer) {
    if (directDraw == nullptr || guid != nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (!displayPanel().hasDirectDraw || displayFramePointer() == nullptr ||
        faultAt(DirectDrawFault::Create)) {
        return DDERR_NODIRECTDRAWHW;
    }
    // The nothrow form turns a failed allocation into an error code, so no exception leaves
    // through this interface. The new object starts with one reference, which belongs to the
    // caller.
    auto* made = new (std::nothrow) DirectDraw();
    if (made == nullptr) return DDERR_OUTOFMEMORY;
    *directDraw = made;
    return DD_OK;
}

int directDrawObjectsAlive() {
    return objectsAlive.load();
}
