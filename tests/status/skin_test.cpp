#include <gtest/gtest.h>

#include <string>

#include "../test_device.h"
#include "app/layout_metrics.h"
#include "bar_screen.h"
#include "display/frame_buffer.h"
#include "library/thumbnail_worker.h"
#include "platform/registry.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "status/loaded_pictures.h"
#include "status/phone_state.h"
#include "status/skin.h"

namespace {

// The skin files the build draws, copied into a test device's program folder.
void installSkin(const TestDevice& device, const char* leaveOut = nullptr) {
    for (const char* name : {"sttopbar.png", "stbg.png", "stbutton.png", "subbutton.png",
                             "stbuttonL.png", "system.png", "null.png"}) {
        if (leaveOut != nullptr && std::string(name) == leaveOut) continue;
        const std::string bytes = readHostFile(std::string(ZAZ_BINARY_DIR) + "/gfx/" + name);
        ASSERT_GT(bytes.size(), 8u) << name;
        writeHostFile(device.program() + "/gfx/" + name, bytes);
    }
}

void setSignal(DWORD raw) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, nullptr, 0, 0,
                              nullptr, &key, nullptr),
              0);
    RegSetValueExW(key, u"Signal Strength Raw", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&raw),
                   sizeof raw);
    RegCloseKey(key);
}

int opacity(const Image& image, int x, int y) {
    return image.hasAlphaPlane() ? image.alpha[y * image.width + x] : 32;
}

} // namespace

TEST(LoadSkin, LoadsTheSkinAndMakesTheFixedPictures) {
    TestDevice device;
    installSkin(device);
    setSignal(0x155); // only the low byte counts: 85 / 17
    BarScreen screen(240, 320, 240, 320);
    ASSERT_TRUE(screen.opened());
    loadSkin();

    EXPECT_EQ(std::u16string(programFolder), u"\\Program Files\\ZAZ");
    EXPECT_EQ(buttonWidth, 70);
    EXPECT_EQ(buttonHeight, 32);
    EXPECT_EQ(menuEntryWidth, 220);
    EXPECT_EQ(menuEntryHeight, 30);
    EXPECT_EQ(signalBars, 5);
    EXPECT_EQ(menuBackground.width, 320);
    EXPECT_EQ(menuBackground.height, 6 * 30 + 39);
    EXPECT_EQ(systemIcons.width, 188);
    EXPECT_EQ(systemIcons.height, 16);
    EXPECT_GT(backgroundSkin.width, 0);
    EXPECT_GT(subfolderMark.width, 0);
    EXPECT_EQ(creditImage.height, 12);
    EXPECT_GT(creditImage.width, 60);
    for (const Image& slot : viewerSlots) {
        EXPECT_EQ(slot.width, 240);
        EXPECT_EQ(slot.height, 320);
        EXPECT_TRUE(slot.hasAlphaPlane());
        EXPECT_EQ(slot.pixels[240 * 160 + 120], 0);
    }
    EXPECT_EQ(thumbnailImage.width, 58);
    EXPECT_EQ(thumbnailImage.height, 58);
    EXPECT_TRUE(thumbnailImage.hasAlphaPlane());
}

// A missing file leaves its picture empty and the sizes taken from it 0.
TEST(LoadSkin, MissingButtonsGiveNoButtonSize) {
    TestDevice device;
    installSkin(device, "stbutton.png");
    BarScreen screen(240, 320, 240, 320);
    loadSkin();
    EXPECT_EQ(buttonWidth, 0);
    EXPECT_EQ(buttonHeight, 0);
    EXPECT_EQ(buttonSkin.width, 0);
    EXPECT_EQ(menuEntryWidth, 220);
    EXPECT_EQ(signalBars, 0) << "no registry value";
}

// The drawn skin keeps the layout the bars rely on: each status icon inside its cell of the
// strip, the battery's inside open for the fill, transparent corners for the Keyed faces.
TEST(LoadSkin, DrawnSkinFitsTheLayout) {
    TestDevice device;
    installSkin(device);
    BarScreen screen(240, 320, 240, 320);
    loadSkin();
    ASSERT_EQ(systemIcons.width, 188);
    const int cellX[] = {0, 23, 45, 67, 88, 110, 152, 170};
    const int cellW[] = {22, 20, 20, 20, 15, 22, 17, 18};
    std::vector<int> owner(188, -1);
    for (int code = 0; code < 8; ++code)
        for (int x = cellX[code]; x < cellX[code] + cellW[code]; ++x) owner[x] = code;
    std::vector<int> ink(8, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 188; ++x) {
            if (opacity(systemIcons, x, y) == 0) continue;
            ASSERT_NE(owner[x], -1) << "ink between cells at " << x << "," << y;
            ++ink[owner[x]];
        }
    }
    for (int code = 0; code < 8; ++code) EXPECT_GT(ink[code], 12) << code;
    // The battery: open where the fill goes (x 3..16, y 5..10), closed around it.
    for (int y = 5; y < 11; ++y)
        for (int x = 3; x < 17; ++x) EXPECT_EQ(opacity(systemIcons, x, y), 0) << x << "," << y;
    for (int x = 2; x < 18; ++x) {
        EXPECT_EQ(opacity(systemIcons, x, 4), 32);
        EXPECT_EQ(opacity(systemIcons, x, 11), 32);
    }

    // Faces: transparent corners, opaque middles; the normal faces close to the labels' own
    // background so the labels' edges do not show.
    struct Strip {
        const Image* image;
        int faceWidth, faces;
    } strips[] = {{&buttonSkin, 70, 3}, {&menuEntrySkin, 220, 2}};
    for (const Strip& strip : strips) {
        const Image& image = *strip.image;
        for (int k = 0; k < strip.faces; ++k) {
            const int x0 = k * strip.faceWidth;
            EXPECT_EQ(opacity(image, x0, 0), 0);
            EXPECT_EQ(opacity(image, x0 + strip.faceWidth - 1, image.height - 1), 0);
            EXPECT_EQ(opacity(image, x0 + 8, image.height / 2), 32);
        }
        const uint16_t middle = image.pixels[(image.height / 2) * image.width + 12];
        const int r = (middle >> 11) << 3, g = ((middle >> 5) & 63) << 2, b = (middle & 31) << 3;
        EXPECT_NEAR(r, 0xC8, 16);
        EXPECT_NEAR(g, 0xC8, 16);
        EXPECT_NEAR(b, 0xC8, 16);
    }
}

// Doubled, the background is as high in frame pixels as the tallest menu is on screen.
TEST(LoadSkin, DoubledMenuBackgroundCoversTheMenu) {
    TestDevice device;
    installSkin(device);
    BarScreen screen(480, 640, 240, 320);
    ASSERT_TRUE(pixelDoubling);
    loadSkin();
    EXPECT_EQ(menuBackground.width, 640);
    EXPECT_EQ(menuBackground.height, 2 * (6 * 30 + 39));
    EXPECT_EQ(viewerSlots[0].width, 480);
    EXPECT_EQ(thumbnailImage.width, 116);
}

namespace {
LRESULT quietProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

// The lock-screen program learns the program's window: 32804, then 32818, both carrying it.
TEST(LockScreenWindow, PostsTheWindowTwiceToDivedi) {
    TestDevice device;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = quietProcedure;
    windowClass.lpszClassName = u"Divedi";
    RegisterClassW(&windowClass);
    const HWND program = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    tellLockScreenWindow(program); // nobody listens yet: nothing happens

    HWND divedi = CreateWindowExW(0, u"Divedi", u"Divedi", 0, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(divedi, nullptr);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    tellLockScreenWindow(program);
    std::vector<std::pair<UINT, WPARAM>> posted;
    while (PeekMessageW(&message, divedi, 32768, 33000, PM_REMOVE))
        posted.emplace_back(message.message, message.wParam);
    EXPECT_EQ(posted, (std::vector<std::pair<UINT, WPARAM>>{{32804, 0x1234}, {32818, 0x1234}}));
    DestroyWindow(divedi);
    UnregisterClassW(u"Divedi", nullptr);
}
