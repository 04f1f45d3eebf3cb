#include "platform/display/direct_draw.h"

#include <gtest/gtest.h>

#include "platform/display/display_memory.h"

namespace {
// An upright 240 by 320 panel of 16-bit pixels: one step right is 2 bytes, one step down is 240 *
// 2 = 480 bytes.
DisplayPanel directDrawPanel(bool rgb555) {
    DisplayPanel p;
    p.memoryWidth = 240;
    p.memoryHeight = 320;
    p.strideX = 2;
    p.strideY = 480;
    p.rgb555 = rgb555;
    p.hasDirectDraw = true;
    return p;
}

// DDSD_CAPS declares ddsCaps as the field that is filled in. dwSize must be set, because calls
// check it before they use the structure.
DDSURFACEDESC describedPrimary() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    return desc;
}

class DirectDrawStandIn : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(useDisplayPanel(directDrawPanel(false))); }
    // Runs after the test body, so an object leaked by any test is reported against that test.
    void TearDown() override {
        resetDisplayPanel();
        EXPECT_EQ(directDrawObjectsAlive(), 0);
    }
};
} // namespace

TEST_F(DirectDrawStandIn, LockDescribesThePrimarySurfaceAsTheDisplayMemory) {
    // Both pixel formats run through the whole life cycle; the objects of the first round are gone
    // before the panel is replaced for the second.
    for (bool rgb555 : {false, true}) {
        ASSERT_TRUE(useDisplayPanel(directDrawPanel(rgb555)));
        IDirectDraw* dd = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, 0), DD_OK);
        DDCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
        EXPECT_TRUE(caps.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
        DDSURFACEDESC desc = describedPrimary();
        IDirectDrawSurface* surface = nullptr;
        ASSERT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
        EXPECT_EQ(locked.dwWidth, 240u);
        EXPECT_EQ(locked.dwHeight, 320u);
        EXPECT_EQ(locked.lXPitch, 2);
        EXPECT_EQ(locked.lPitch, 480);
        // The lock hands out the display memory itself and not a copy, so what is written there
        // lands on the screen.
        EXPECT_EQ(locked.lpSurface, displayFramePointer());
        EXPECT_EQ(locked.ddpfPixelFormat.dwRGBBitCount, 16u);
        // Green has five bits in 5-5-5 (bits 5 to 9, 0x03E0) and six in 5-6-5 (bits 5 to 10,
        // 0x07E0), so this mask tells the two formats apart.
        EXPECT_EQ(locked.ddpfPixelFormat.dwGBitMask, rgb555 ? 0x03E0u : 0x07E0u);
        EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
        // The surface keeps its DirectDraw object alive, so either may go first.
        EXPECT_EQ(dd->Release(), 1u);
        EXPECT_EQ(directDrawObjectsAlive(), 2);
        EXPECT_EQ(surface->Release(), 0u);
        EXPECT_EQ(directDrawObjectsAlive(), 0);
    }
}

TEST_F(DirectDrawStandIn, CallsOutOfOrderOrWithBadArgumentsAreRefused) {
    IDirectDraw* dd = nullptr;
    int guid = 0;
    EXPECT_EQ(DirectDrawCreate(&guid, &dd, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(DirectDrawCreate(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);

    DDSURFACEDESC desc = describedPrimary();
    IDirectDrawSurface* surface = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, 0), DD_OK);

    DDCAPS caps{};
    EXPECT_EQ(dd->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);
    // caps is zeroed, so its dwSize is 0 and the call is refused.
    EXPECT_EQ(dd->GetCaps(&caps, nullptr), DDERR_INVALIDPARAMS) << "dwSize not set";

    DDSURFACEDESC shortDesc = describedPrimary();
    shortDesc.dwSize = 100;
    EXPECT_EQ(dd->CreateSurface(&shortDesc, &surface, nullptr), DDERR_INVALIDPARAMS);
    DDSURFACEDESC offscreen = describedPrimary();
    offscreen.ddsCaps.dwCaps = 0;
    EXPECT_EQ(dd->CreateSurface(&offscreen, &surface, nullptr), DDERR_INVALIDCAPS);
    // The refused calls so far have left the pointer untouched, so there is nothing to release
    // yet.
    EXPECT_EQ(surface, nullptr);

    ASSERT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    IDirectDrawSurface* second = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);

    DDSURFACEDESC locked{};
    EXPECT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DDERR_INVALIDPARAMS) << "no dwSize";
    locked.dwSize = sizeof locked;
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
    ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
    // Locks do not nest: the second is refused, and one Unlock ends the first.
    EXPECT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);

    surface->Release();
    // With the primary gone another can be made.
    ASSERT_EQ(dd->CreateSurface(&desc, &second, nullptr), DD_OK);
    second->Release();
    dd->Release();
}

TEST_F(DirectDrawStandIn, APanelWithoutDirectDrawHasNone) {
    DisplayPanel p = directDrawPanel(false);
    p.hasDirectDraw = false;
    ASSERT_TRUE(useDisplayPanel(p));
    // Starts as a non-null dummy that must not be dereferenced, so that the null found afterwards
    // can only have been written by the failing call.
    IDirectDraw* dd = reinterpret_cast<IDirectDraw*>(0x1);
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DDERR_NODIRECTDRAWHW);
    EXPECT_EQ(dd, nullptr);
}
