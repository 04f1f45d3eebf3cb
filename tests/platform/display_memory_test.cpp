/*
 * Exercises display memory through the panel that describes it. A test installs a panel directly
 * or by choosing a device profile, writes 16-bit pixels through the panel's strides, and reads the
 * screen back as pixels or as RGB bytes. Because writing follows the strides and reading goes
 * through the display functions, a disagreement about the layout shows up as moved pixels. The
 * current panel is shared by the tests, so the fixture resets it after each one.
 */
#include "platform/display/display_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/device_profile.h"

namespace {
class DisplayMemory : public testing::Test {
  protected:
    // Panel and profile outlive a test, so both are set here; otherwise the next test would start
    // with whatever this one chose last.
    void TearDown() override {
        resetDisplayPanel();
        selectDeviceProfile("qvga");
    }
    // Writes v into screen pixel (x, y) through the panel's own strides.
    static void put(int x, int y, uint16_t v) {
        const DisplayPanel& p = displayPanel();
        // Strides are in bytes and may be negative, so the frame pointer is the address of screen
        // pixel (0, 0) and not always the start of memory. On a 3 x 2 panel with strides -2 and
        // -6, pixel (2, 1) lies 10 bytes before it.
        uint8_t* at = displayFramePointer() + x * p.strideX + y * p.strideY;
        std::memcpy(at, &v, 2);
    }
};

DisplayPanel panelWith(int memoryWidth, int memoryHeight, int strideX, int strideY) {
    DisplayPanel p;
    p.memoryWidth = memoryWidth;
    p.memoryHeight = memoryHeight;
    p.strideX = strideX;
    p.strideY = strideY;
    return p;
}
} // namespace

TEST_F(DisplayMemory, EveryProfileHasAPanelThatFillsItsMemoryExactly) {
    // The profile table ends with an entry whose name is null.
    for (const DeviceProfile* p = deviceProfiles(); p->name != nullptr; ++p) {
        SCOPED_TRACE(p->name);
        ASSERT_TRUE(selectDeviceProfile(p->name));
        ASSERT_NE(displayFramePointer(), nullptr);
        EXPECT_EQ(displayMemoryBytes(), static_cast<size_t>(p->memoryWidth * p->memoryHeight * 2));
        // Only the products are compared, because a panel whose memory is turned swaps width and
        // height.
        EXPECT_EQ(displayScreenWidth() * displayScreenHeight(), p->memoryWidth * p->memoryHeight);
        EXPECT_EQ(displayPanel().hasDirectDraw, p->hasDirectDraw);
    }
    ASSERT_TRUE(selectDeviceProfile("htc-touch"));
    EXPECT_EQ(displayScreenWidth(), 240);
    EXPECT_EQ(displayScreenHeight(), 320);
    // 638 is 319 pixels of 2 bytes, which fits a 320-pixel memory row running up a screen column.
    EXPECT_EQ(displayFramePointer() - displayMemoryBase(), 638);
}

TEST_F(DisplayMemory, StridesThatDoNotWalkTheMemoryAreRefused) {
    ASSERT_TRUE(useDisplayPanel(panelWith(4, 3, 2, 8)));
    uint8_t* before = displayMemoryBase();
    // For 4 x 3 pixels the plain strides are 2 and 4 * 2 = 8. The last entry has consistent
    // strides, so only its size, 2^41 bytes, can get it refused.
    const DisplayPanel bad[] = {
        panelWith(4, 3, 2, 10),                  // padded rows
        panelWith(4, 3, 4, 8),                   // gaps between pixels
        panelWith(4, 3, 8, 8),                   // both strides a row
        panelWith(0, 3, 2, 0),                   // no memory
        panelWith(4, -3, 2, 8),                  // negative size
        panelWith(1 << 20, 1 << 20, 2, 2 << 20), // far too large
    };
    for (const DisplayPanel& p : bad) {
        EXPECT_FALSE(useDisplayPanel(p)) << p.memoryWidth << "x" << p.memoryHeight;
    }
    // A refused panel must leave the one in use, and its memory, untouched.
    EXPECT_EQ(displayMemoryBase(), before);
    EXPECT_EQ(displayPanel().memoryWidth, 4);
}

// A 3 x 2 screen [a b c / d e f] as the user sees it holding the phone each way.
TEST_F(DisplayMemory, ReadsTheScreenBackAsTheUserHoldsThePhone) {
    struct Case {
        int orientation;
        int width, height;
        std::vector<uint16_t> pixels;
    };
    const uint16_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    const Case cases[] = {
        {0, 3, 2, {a, b, c, d, e, f}},
        {1, 2, 3, {d, a, e, b, f, c}}, // the left column becomes the top row
        {2, 3, 2, {f, e, d, c, b, a}},
        {4, 2, 3, {c, f, b, e, a, d}}, // the right column becomes the top row
        {3, 3, 2, {a, b, c, d, e, f}},
    };
    // Each panel shows a 3 x 2 screen. With strides 4 and -2, a sits at byte 2 and f at 2 + 2 * 4
    // - 2 = 8, so memory holds d a, e b, f c.
    const DisplayPanel panels[] = {
        panelWith(3, 2, 2, 6),   // upright
        panelWith(2, 3, 4, -2),  // memory rows up the screen's columns
        panelWith(2, 3, -4, 2),  // memory rows down the screen's columns, right to left
        panelWith(3, 2, -2, -6), // upside down and mirrored
    };
    for (const DisplayPanel& panel : panels) {
        ASSERT_TRUE(useDisplayPanel(panel));
        ASSERT_EQ(displayScreenWidth(), 3);
        ASSERT_EQ(displayScreenHeight(), 2);
        put(0, 0, a), put(1, 0, b), put(2, 0, c), put(0, 1, d), put(1, 1, e), put(2, 1, f);
        for (const Case& k : cases) {
            std::vector<uint16_t> seen;
            int w = 0, h = 0;
            ASSERT_TRUE(readDisplayPixels(k.orientation, seen, w, h));
            EXPECT_EQ(w, k.width);
            EXPECT_EQ(h, k.height);
            EXPECT_EQ(seen, k.pixels) << "orientation " << k.orientation << " strides "
                                      << panel.strideX << "," << panel.strideY;
        }
    }
}

TEST_F(DisplayMemory, RgbReadBackWidensEachChannelByBitReplication) {
    struct Case {
        bool rgb555;
        uint16_t value;
        uint8_t r, g, b;
    };
    // Five bits widen as (v << 3) | (v >> 2) and six as (v << 2) | (v >> 4). 0x8410 holds 16, 32
    // and 16, which give 132, 130 and 132.
    const Case cases[] = {
        {false, 0xFFFF, 255, 255, 255}, {false, 0x0000, 0, 0, 0}, {false, 0xF800, 255, 0, 0},
        {false, 0x0020, 0, 4, 0},       {false, 0x0801, 8, 0, 8}, {false, 0x8410, 132, 130, 132},
        {true, 0x7FFF, 255, 255, 255},  {true, 0x0421, 8, 8, 8},  {true, 0x7C00, 255, 0, 0},
    };
    for (const Case& c : cases) {
        DisplayPanel p = panelWith(1, 1, 2, 2);
        p.rgb555 = c.rgb555;
        ASSERT_TRUE(useDisplayPanel(p));
        put(0, 0, c.value);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(readDisplayRgb(0, rgb, w, h));
        ASSERT_EQ(rgb.size(), 3u);
        EXPECT_EQ(rgb[0], c.r) << std::hex << c.value;
        EXPECT_EQ(rgb[1], c.g) << std::hex << c.value;
        EXPECT_EQ(rgb[2], c.b) << std::hex << c.value;
    }
}

TEST_F(DisplayMemory, ANewPanelStartsBlack) {
    ASSERT_TRUE(useDisplayPanel(panelWith(5, 4, 2, 10)));
    put(2, 2, 0xFFFF);
    // The same geometry is installed again, so the white pixel would survive if the memory were
    // reused without clearing.
    ASSERT_TRUE(useDisplayPanel(panelWith(5, 4, 2, 10)));
    std::vector<uint16_t> seen;
    int w = 0, h = 0;
    ASSERT_TRUE(readDisplayPixels(0, seen, w, h));
    EXPECT_EQ(seen, std::vector<uint16_t>(20, 0));
}
