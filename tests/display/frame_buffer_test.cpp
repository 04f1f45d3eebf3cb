/*
 * Checks how a FrameBuffer opens on an emulated panel, lays out its back buffer, turns its view
 * and copies the result to display memory. open knows two paths, 1 for the raw frame buffer and 2
 * for DirectDraw, and writes back through its argument which one it ended on. Drawing goes through
 * the view of the current orientation into the back buffer, and present copies that to the panel,
 * where the tests read it. Apart from the out-of-memory test, they hold the display in a
 * TestDisplay, which closes it and restores the panel.
 */
#include "display/frame_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "platform/device_profile.h"
#include "platform/display/direct_draw.h"
#include "platform/display/gapi_input.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "raster/pixel_memory.h"
#include "test_display.h"

namespace {
// Which device path a panel ends up on, and in what format.
struct PathCase {
    const char* name;
    const char* profile; // its OEM information decides whether the raw path goes first
    DisplayPanel panel;
    // The path asked for; path below is the one open ends on. In the failing cases of the table
    // the two are equal.
    uint8_t requested;
    // 1 means success. A 0 stands for any failure: the test then expects the value of
    // GetLastError, not 0 itself, and leaves pixelFormat unchecked.
    DWORD result;
    uint8_t path;
    int32_t pixelFormat;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. Without it a failing case is printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

// Like the helpers below, this changes a copy and returns it, so calls can be nested in the table
// without altering basePanel.
DisplayPanel with(DisplayPanel p, bool raw, bool directDraw) {
    p.hasRawFrameBuffer = raw;
    p.hasDirectDraw = directDraw;
    return p;
}

DisplayPanel withFormat(DisplayPanel p, WORD format, bool rgb555) {
    p.rawFormat = format;
    p.rgb555 = rgb555;
    return p;
}

DisplayPanel withoutGapi(DisplayPanel p) {
    p.hasGapi = false;
    return p;
}

DisplayPanel withFault(DisplayPanel p, DirectDrawFault fault) {
    p.directDrawFault = fault;
    return p;
}

const DisplayPanel basePanel = uprightPanel(24, 32);

// The profile is chosen before the test body opens its display, because it decides the order of
// the paths. Afterwards qvga is put back for the tests that follow.
class OpenPath : public testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(selectDeviceProfile(GetParam().profile)); }
    void TearDown() override { selectDeviceProfile("qvga"); }
};

TEST_P(OpenPath, TriesThePathsInTheOrderTheDeviceCallsFor) {
    const PathCase& c = GetParam();
    {
        // The inner block ends the display's life before the last check, so that the DirectDraw
        // objects are counted after closing as well.
        TestDisplay display(c.panel, 0, c.requested);
        EXPECT_EQ(display.path, c.path);
        EXPECT_EQ(display.fb.mode, c.path);
        if (c.result == 1) {
            ASSERT_EQ(display.result, 1u);
            EXPECT_NE(display.fb.backBuffer, nullptr);
            EXPECT_EQ(display.fb.pixelFormat, c.pixelFormat);
            EXPECT_EQ(display.fb.lastError, 0);
            EXPECT_EQ(directDrawObjectsAlive(), c.path == 2 ? 2 : 0)
                << "a failed DirectDraw attempt leaves nothing behind";
        } else {
            EXPECT_NE(display.result, 1u);
            EXPECT_EQ(display.result, GetLastError());
            EXPECT_EQ(display.fb.lastError, 100);
            EXPECT_EQ(display.fb.backBuffer, nullptr);
            EXPECT_FALSE(display.fb.present());
            EXPECT_EQ(directDrawObjectsAlive(), 0);
        }
    }
    EXPECT_EQ(directDrawObjectsAlive(), 0);
}

// The same panel under two profiles shows the model table at work: asked for path 2, qvga opens 2
// but htc-touch opens 1. Either order falls back to the other path when the first is absent, and
// also when the raw format is unknown or a DirectDraw step fails. GAPI is needed in any case:
// noGapi fails although the panel has both paths.
INSTANTIATE_TEST_SUITE_P(
    Devices, OpenPath,
    testing::Values(
        PathCase{"directDrawFirst", "qvga", basePanel, 2, 1, 2, 0x80},
        PathCase{"rawFirst", "qvga", basePanel, 1, 1, 1, 0x80},
        PathCase{"rawWhenNoDirectDraw", "qvga", with(basePanel, true, false), 2, 1, 1, 0x80},
        PathCase{"directDrawWhenNoRaw", "qvga", with(basePanel, false, true), 1, 1, 2, 0x80},
        PathCase{"modelTableForcesRaw", "htc-touch", basePanel, 2, 1, 1, 0x80},
        PathCase{"modelTableFallsBackToDirectDraw", "htc-touch", with(basePanel, false, true), 2, 1,
                 2, 0x80},
        PathCase{"raw555", "qvga", withFormat(basePanel, 2, true), 1, 1, 1, 0x40},
        PathCase{"rawUnknownFormatGoesToDirectDraw", "qvga", withFormat(basePanel, 3, false), 1, 1,
                 2, 0x80},
        PathCase{"rawUnknownFormatAlone", "qvga",
                 with(withFormat(basePanel, 3, false), true, false), 1, 0, 1, 0},
        PathCase{"noPathAtAll", "qvga", with(basePanel, false, false), 2, 0, 2, 0},
        PathCase{"noGapi", "qvga", withoutGapi(basePanel), 2, 0, 2, 0},
        PathCase{"createFails", "qvga", withFault(basePanel, DirectDrawFault::Create), 2, 1, 1,
                 0x80},
        PathCase{"cooperativeLevelFails", "qvga",
                 withFault(basePanel, DirectDrawFault::CooperativeLevel), 2, 1, 1, 0x80},
        PathCase{"noPrimaryInCaps", "qvga", withFault(basePanel, DirectDrawFault::Caps), 2, 1, 1,
                 0x80},
        PathCase{"createSurfaceFails", "qvga", withFault(basePanel, DirectDrawFault::CreateSurface),
                 2, 1, 1, 0x80},
        PathCase{"lockFails", "qvga", withFault(basePanel, DirectDrawFault::Lock), 2, 1, 1, 0x80},
        PathCase{"directDrawFaultAlone", "qvga",
                 with(withFault(basePanel, DirectDrawFault::Lock), false, true), 2, 0, 2, 0}),
    [](const testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

// How display memory that runs backwards is described, whichever path reports it.
struct LayoutCase {
    const char* name;
    DisplayPanel panel;
    // The expected back buffer, which need not have the shape of the screen. With a negative
    // stride it is described by memory rows, so the turned 240 by 320 screen becomes 320 by 240
    // with steps 2 and 640.
    int32_t width, height, pixelStep, rowPitch;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

DisplayPanel stridePanel(int memoryWidth, int memoryHeight, int strideX, int strideY) {
    DisplayPanel p = uprightPanel(memoryWidth, memoryHeight);
    p.strideX = strideX;
    p.strideY = strideY;
    return p;
}

class Layout : public testing::TestWithParam<std::tuple<LayoutCase, uint8_t>> {};

// The corners are byte offsets. Upright, the top right is 2 * 239 = 478 past the start and the
// bottom left 480 * 319 = 153120. columnsForward has two positive strides and keeps them as they
// are, which gives 640 * 239 = 152960 and 2 * 319 = 638.
TEST_P(Layout, BackBufferStartsAtTheLowestAddressWithPositiveSteps) {
    const LayoutCase& c = std::get<0>(GetParam());
    TestDisplay display(c.panel, 0, std::get<1>(GetParam()));
    ASSERT_EQ(display.result, 1u);
    // Without this check a fallback could let the other path pass in place of the one under test.
    ASSERT_EQ(display.path, std::get<1>(GetParam()));
    const FrameBuffer& fb = display.fb;
    EXPECT_EQ(fb.width, c.width);
    EXPECT_EQ(fb.height, c.height);
    EXPECT_EQ(fb.pixelStep, c.pixelStep);
    EXPECT_EQ(fb.rowPitch, c.rowPitch);
    EXPECT_EQ(fb.backBufferBytes, c.width * c.height * 2);
    EXPECT_EQ(fb.screenMemory, displayMemoryBase());
    EXPECT_EQ(static_cast<size_t>(fb.backBufferBytes), displayMemoryBytes());
    auto* base = reinterpret_cast<uint8_t*>(fb.backBuffer);
    EXPECT_EQ(fb.topRightCorner, base + c.pixelStep * (c.width - 1));
    EXPECT_EQ(fb.bottomLeftCorner, base + c.rowPitch * (c.height - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Panels, Layout,
    testing::Combine(
        testing::Values(
            LayoutCase{"upright", stridePanel(240, 320, 2, 480), 240, 320, 2, 480},
            // The turned panel of the htc-touch profile: the frame pointer is screen pixel
            // (0, 0), 638 bytes past the start of its memory row.
            LayoutCase{"rowsRunUpTheScreen", stridePanel(320, 240, 640, -2), 320, 240, 2, 640},
            LayoutCase{"rowsRunLeftward", stridePanel(320, 240, -640, 2), 320, 240, 2, 640},
            LayoutCase{"bothBackwards", stridePanel(320, 240, -640, -2), 320, 240, 2, 640},
            LayoutCase{"columnsForward", stridePanel(320, 240, 640, 2), 240, 320, 640, 2}),
        testing::Values(uint8_t{1}, uint8_t{2})),
    [](const testing::TestParamInfo<std::tuple<LayoutCase, uint8_t>>& p) {
        return std::string(std::get<0>(p.param).name) +
               (std::get<1>(p.param) == 1 ? "Raw" : "DirectDraw");
    });

TEST(Layout, TheTurnedPanelStartsSixHundredThirtyEightBytesBeforeTheFramePointer) {
    TestDisplay display(turnedPanel(240, 320), 0, 1);
    ASSERT_EQ(display.result, 1u);
    EXPECT_EQ(display.fb.deviceStrideX, 640);
    EXPECT_EQ(display.fb.deviceStrideY, -2);
    // Screen pixel (0, 0) is the last of the 320 pixels in its memory row, so 319 * 2 = 638 bytes
    // lie before it. The device strides keep their signs, although the steps of the back buffer
    // are positive.
    EXPECT_EQ(display.fb.screenMemory, displayFramePointer() - 638);
}

TEST(Layout, MemoryTheBackBufferCannotMirrorIsRefused) {
    // Upside-down rows: the y stride runs back a whole row, which the description by memory
    // rows cannot express.
    DisplayPanel upsideDown = uprightPanel(24, 32);
    // 24 pixels of 2 bytes make a row of 48. The panel offers both paths, so the refusal must hold
    // for DirectDraw too.
    upsideDown.strideY = -48;
    TestDisplay display(upsideDown, 0, 1);
    EXPECT_NE(display.result, 1u);
    EXPECT_EQ(display.fb.lastError, 100);
    EXPECT_EQ(display.fb.backBuffer, nullptr);
}

struct ViewCase {
    int orientation;
    int32_t viewWidth, viewHeight;
    ptrdiff_t originOffset; // bytes from the back buffer's start
    int32_t stepX, stepY;
};

// One frame buffer goes through the orientations in turn, so a view must be worked out from the
// buffer's layout and not from the view before it: 2 after 1 is back at offset 0. The value 3
// names no display orientation and gives the same view as 0.
TEST(View, TurnsWithTheOrientation) {
    TestDisplay display(uprightPanel(240, 320));
    ASSERT_EQ(display.result, 1u);
    FrameBuffer& fb = display.fb;
    const ViewCase cases[] = {
        {0, 240, 320, 0, 2, 480},
        {1, 320, 240, 480 * 319, -480, 2}, // from the first pixel of the last row, upwards
        {2, 240, 320, 0, 2, 480},
        {4, 320, 240, 2 * 239, 480, -2}, // from the last pixel of the first row, downwards
        {3, 240, 320, 0, 2, 480},
    };
    for (const ViewCase& c : cases) {
        EXPECT_EQ(&fb.setOrientation(c.orientation), &fb);
        EXPECT_EQ(fb.viewWidth, c.viewWidth) << c.orientation;
        EXPECT_EQ(fb.viewHeight, c.viewHeight) << c.orientation;
        EXPECT_EQ(fb.viewOrigin - reinterpret_cast<uint8_t*>(fb.backBuffer), c.originOffset);
        EXPECT_EQ(fb.viewStepX, c.stepX) << c.orientation;
        EXPECT_EQ(fb.viewStepY, c.stepY) << c.orientation;
    }
}

// TestDisplay sets the system orientation before it opens, so no setOrientation call is needed to
// get the view of orientation 1.
TEST(View, OpenTakesTheSystemsCurrentOrientation) {
    TestDisplay display(uprightPanel(240, 320), 1);
    ASSERT_EQ(display.result, 1u);
    EXPECT_EQ(currentDisplayOrientation(), 1);
    EXPECT_EQ(display.fb.viewWidth, 320);
    EXPECT_EQ(display.fb.viewOrigin, display.fb.bottomLeftCorner);
}

// The view pictures drawn, as the user sees them on the panel. On an upright panel the view of
// every orientation is the picture upright in the user's hands. On the turned panel the view of
// orientation 4 is the upright screen, and that of orientation 0 shows on it turned a quarter.
TEST(View, ThePanelShowsTheViewAsTheUserHoldsThePhone) {
    // In turned4 memory has rows of 10 pixels, or 20 bytes. The view of orientation 4 starts at
    // byte 18 and steps by 20 and -2, which are the panel's own strides, so the picture appears
    // upright.
    struct Case {
        const char* name;
        DisplayPanel panel;
        int viewOrientation;
        int holdOrientation;
    };
    const Case cases[] = {
        {"upright0", uprightPanel(6, 10), 0, 0}, {"upright1", uprightPanel(6, 10), 1, 1},
        {"upright4", uprightPanel(6, 10), 4, 4}, {"turned4", turnedPanel(6, 10), 4, 0},
        {"turned0", turnedPanel(6, 10), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t path : {uint8_t{1}, uint8_t{2}}) {
            TestDisplay display(c.panel, 0, path);
            ASSERT_EQ(display.result, 1u);
            FrameBuffer& fb = display.fb;
            fb.setOrientation(c.viewOrientation);
            Image picture;
            ASSERT_TRUE(picture.create(fb, fb.viewWidth, fb.viewHeight, 0, false));
            for (int i = 0; i < picture.width * picture.height; ++i) {
                // Counting from 1 gives 60 distinct values, none of them 0, so a shifted, mirrored
                // or turned picture cannot compare equal.
                picture.pixels[i] = static_cast<uint16_t>(i + 1);
            }
            ASSERT_TRUE(picture.drawTo(fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
            ASSERT_TRUE(fb.present());
            std::vector<uint16_t> seen;
            int w = 0, h = 0;
            ASSERT_TRUE(readDisplayPixels(c.holdOrientation, seen, w, h));
            EXPECT_EQ(w, picture.width);
            EXPECT_EQ(h, picture.height);
            EXPECT_EQ(seen, std::vector<uint16_t>(picture.pixels,
                                                  picture.pixels + picture.width * picture.height));
        }
    }
}

class Presenting : public testing::TestWithParam<uint8_t> {};

TEST_P(Presenting, CopiesTheBackBufferUnlessSuspended) {
    TestDisplay display(uprightPanel(16, 12), 0, GetParam());
    ASSERT_EQ(display.result, 1u);
    ASSERT_EQ(display.path, GetParam());
    FrameBuffer& fb = display.fb;
    const uint16_t* panel = reinterpret_cast<const uint16_t*>(displayMemoryBase());
    EXPECT_TRUE(gapiInputCaptured());

    // clear sets both bytes of a pixel, hence 0x5A5A on the panel.
    ASSERT_TRUE(fb.clear(0x5A));
    EXPECT_TRUE(fb.beginDraw());
    EXPECT_TRUE(fb.endDraw());
    ASSERT_TRUE(fb.present());
    EXPECT_EQ(panel[0], 0x5A5A);
    EXPECT_EQ(panel[16 * 12 - 1], 0x5A5A);

    ASSERT_TRUE(fb.suspend());
    EXPECT_FALSE(gapiInputCaptured());
    // The back buffer can still be cleared while suspended. Its 0x11 reaches the panel with the
    // present after resume, so the content must survive the resume.
    ASSERT_TRUE(fb.clear(0x11));
    EXPECT_FALSE(fb.beginDraw());
    EXPECT_EQ(fb.lastError, 105);
    // Set back to 0 so that the next 105 is known to come from the next call.
    fb.lastError = 0;
    EXPECT_FALSE(fb.endDraw());
    EXPECT_EQ(fb.lastError, 105);
    fb.lastError = 0;
    EXPECT_FALSE(fb.present());
    EXPECT_EQ(fb.lastError, 105);
    EXPECT_EQ(panel[0], 0x5A5A) << "nothing is copied while suspended";

    ASSERT_TRUE(fb.resume());
    EXPECT_TRUE(gapiInputCaptured());
    ASSERT_TRUE(fb.present());
    EXPECT_EQ(panel[0], 0x1111);

    // The destructor of TestDisplay closes once more, so close has to bear a second call.
    ASSERT_TRUE(fb.close());
    EXPECT_FALSE(gapiInputCaptured());
    EXPECT_EQ(fb.backBuffer, nullptr);
    EXPECT_EQ(fb.screenMemory, nullptr);
    EXPECT_EQ(fb.topRightCorner, nullptr);
    EXPECT_EQ(fb.bottomLeftCorner, nullptr);
    EXPECT_EQ(fb.gxModule, nullptr);
    EXPECT_EQ(directDrawObjectsAlive(), 0);
    EXPECT_FALSE(fb.present());
    Image dot;
    ASSERT_TRUE(dot.create(fb, 1, 1, 0, false));
    EXPECT_FALSE(dot.drawTo(fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32)) << "no view after close";
}

INSTANTIATE_TEST_SUITE_P(Paths, Presenting, testing::Values(uint8_t{1}, uint8_t{2}));

void* noMemory(void*, size_t) {
    return nullptr;
}

TEST(Open, NoMemoryForTheBackBuffer) {
    DisplayPanel p = uprightPanel(16, 16);
    useDisplayPanel(p);
    setPixelReallocator(&noMemory);
    {
        // The inner block destroys the frame buffer before the reallocator and the panel, which
        // are global, are put back. The 102 sets this failure apart from the 100 of a panel that
        // cannot be opened.
        FrameBuffer fb;
        uint8_t path = 2;
        EXPECT_EQ(fb.open(nullptr, path), 0u);
        EXPECT_EQ(fb.lastError, 102);
        EXPECT_EQ(fb.backBuffer, nullptr);
        EXPECT_FALSE(fb.present());
        EXPECT_FALSE(fb.clear(0));
        fb.close();
    }
    setPixelReallocator(nullptr);
    resetDisplayPanel();
}

// No close comes between the two opens. The first took path 2, so a count of 0 after opening on
// path 1 shows that open itself releases the earlier objects.
TEST(Open, OpeningAgainStartsOver) {
    TestDisplay display(uprightPanel(16, 16));
    ASSERT_EQ(display.result, 1u);
    uint8_t path = 1;
    EXPECT_EQ(display.fb.open(nullptr, path), 1u);
    EXPECT_EQ(path, 1);
    EXPECT_EQ(directDrawObjectsAlive(), 0) << "the first open's DirectDraw objects are released";
    EXPECT_TRUE(display.fb.present());
}
} // namespace
