/*
 * Tests two ways of asking the display about itself: the raw frame buffer escape on a screen
 * device context, and the orientation query through ChangeDisplaySettingsEx. The escape tests
 * share a fixture that installs a rotated panel and opens a context, which it releases before the
 * panel is reset. The orientation tests need neither and set the orientation directly. Refused
 * calls are checked for their result, and also for leaving the caller's structure alone where that
 * can be seen.
 */
#include <gtest/gtest.h>

#include "platform/display/device_context.h"
#include "platform/display/display_memory.h"
#include "platform/display/display_settings.h"
#include "platform/error.h"
#include "platform/system_info.h"

namespace {
// Memory is 320 by 240 while the screen is 240 by 320. One step right on the screen moves a whole
// memory row, 320 * 2 = 640 bytes, and one step down moves back one pixel, -2 bytes.
DisplayPanel rawPanel() {
    DisplayPanel p;
    p.memoryWidth = 320;
    p.memoryHeight = 240;
    p.strideX = 640;
    p.strideY = -2;
    p.hasRawFrameBuffer = true;
    return p;
}

class RawEscape : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(useDisplayPanel(rawPanel()));
        dc = GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override {
        ReleaseDC(nullptr, dc);
        resetDisplayPanel();
    }
    // Passes no input data; bytes is the size claimed for the output buffer, which the tests may
    // set wrong on purpose.
    int escape(int code, int bytes, RawFrameBufferInfo* info) {
        return ExtEscape(dc, code, 0, nullptr, bytes, reinterpret_cast<char*>(info));
    }
    HDC dc = nullptr;
};
} // namespace

TEST_F(RawEscape, DescribesTheScreenFromPixelZeroWithItsStrides) {
    RawFrameBufferInfo info{};
    ASSERT_EQ(escape(GETRAWFRAMEBUFFER, sizeof info, &info), 1);
    EXPECT_EQ(info.wFormat, FORMAT_565);
    EXPECT_EQ(info.wBPP, 16);
    EXPECT_EQ(info.cxPixels, 240);
    EXPECT_EQ(info.cyPixels, 320);
    EXPECT_EQ(info.cxStride, 640);
    EXPECT_EQ(info.cyStride, -2);
    // Pixel zero is the last pixel of the first memory row, 319 * 2 = 638 bytes in. From there 319
    // steps down of -2 bytes end exactly at the base.
    EXPECT_EQ(info.pFramePointer, displayMemoryBase() + 638);
}

// The result separates two kinds of refusal: 0 for an escape the display does not support, -1 for
// a supported one called with a bad buffer.
TEST_F(RawEscape, RefusesWhatItCannotAnswer) {
    struct Case {
        const char* name;
        int code;
        int bytes;
        bool withBuffer;
        int result;
        DWORD error;
    };
    const Case cases[] = {
        {"another escape", 0x1234, sizeof(RawFrameBufferInfo), true, 0, ERROR_NOT_SUPPORTED},
        {"short buffer", GETRAWFRAMEBUFFER, sizeof(RawFrameBufferInfo) - 1, true, -1,
         ERROR_INVALID_PARAMETER},
        {"no buffer", GETRAWFRAMEBUFFER, sizeof(RawFrameBufferInfo), false, -1,
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        RawFrameBufferInfo info{};
        // Clears the error left by the previous case, so the value checked below comes from this
        // call.
        SetLastError(0);
        EXPECT_EQ(escape(c.code, c.bytes, c.withBuffer ? &info : nullptr), c.result) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_EQ(info.pFramePointer, nullptr) << c.name;
    }
    // The same well-formed request turns into an unsupported one when the panel offers no raw
    // frame buffer.
    DisplayPanel noRaw = rawPanel();
    noRaw.hasRawFrameBuffer = false;
    ASSERT_TRUE(useDisplayPanel(noRaw));
    RawFrameBufferInfo info{};
    EXPECT_EQ(escape(GETRAWFRAMEBUFFER, sizeof info, &info), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(RawEscape, ContextsMustBeOpen) {
    RawFrameBufferInfo info{};
    HDC other = GetDC(nullptr);
    EXPECT_NE(other, dc);
    EXPECT_EQ(ReleaseDC(nullptr, other), 1);
    // The context is already closed, so a second release reports 0.
    EXPECT_EQ(ReleaseDC(nullptr, other), 0);
    EXPECT_EQ(ExtEscape(other, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info,
                        reinterpret_cast<char*>(&info)),
              -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ExtEscape(reinterpret_cast<HDC>(0x77), GETRAWFRAMEBUFFER, 0, nullptr, sizeof info,
                        reinterpret_cast<char*>(&info)),
              -1);
}

TEST(DisplaySettings, TheTestQueryAnswersTheCurrentOrientation) {
    // Ends with 0, which is then the orientation left set. The zeroed mode would pass that round
    // even if nothing were written, so the other values are what prove the answer.
    for (int orientation : {1, 4, 2, 0}) {
        ASSERT_TRUE(setDisplayOrientation(orientation));
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_DISPLAYORIENTATION;
        EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr),
                  DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(mode.dmDisplayOrientation, static_cast<DWORD>(orientation));
    }
}

TEST(DisplaySettings, OnlyAWellFormedTestQueryIsAnswered) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    // A value that is no orientation, so that an unwanted write would show in the last check.
    mode.dmDisplayOrientation = 77;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, nullptr, nullptr, CDS_TEST, nullptr),
              DISP_CHANGE_BADPARAM);
    // Without CDS_TEST the call would be a real change of mode, which is refused.
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_BADFLAGS);
    mode.dmSize = 100;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr),
              DISP_CHANGE_BADPARAM);
    mode.dmSize = sizeof mode;
    mode.dmFields = 0;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(mode.dmDisplayOrientation, 77u) << "nothing asked, nothing written";
}
