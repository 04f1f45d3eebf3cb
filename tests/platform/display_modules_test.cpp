/*
 * Checks the module loader against the display libraries and against modules registered by the
 * program. The current panel decides whether the DirectDraw and GX libraries can be loaded, so
 * each test of them installs a panel first. A loaded handle is then used to look up entries by
 * name or ordinal, and each successful load is paired with a FreeLibrary call.
 */
#include "platform/display/module_loader.h"

#include <gtest/gtest.h>

#include "platform/display/direct_draw.h"
#include "platform/display/display_memory.h"
#include "platform/display/gapi_input.h"
#include "platform/error.h"

namespace {
// The geometry is a valid one, 8 pixels of 2 bytes giving 16 bytes a row, so that the two flags
// alone decide the outcome.
DisplayPanel panelWith(bool directDraw, bool gapi) {
    DisplayPanel p;
    p.memoryWidth = 8;
    p.memoryHeight = 8;
    p.strideX = 2;
    p.strideY = 16;
    p.hasDirectDraw = directDraw;
    p.hasGapi = gapi;
    return p;
}

class Modules : public testing::Test {
  protected:
    void TearDown() override { resetDisplayPanel(); }
};

// The two functions return different numbers, so a lookup that mixes up name and ordinal is
// noticed.
int answer42() {
    return 42;
}
int answer7() {
    return 7;
}
} // namespace

TEST_F(Modules, TheDisplayLibrariesExistAsThePanelSays) {
    struct Case {
        bool directDraw, gapi;
    };
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        ASSERT_TRUE(useDisplayPanel(panelWith(c.directDraw, c.gapi)));
        HMODULE ddraw = LoadLibraryW(u"ddraw.dll");
        EXPECT_EQ(ddraw != nullptr, c.directDraw);
        if (ddraw == nullptr) {
            EXPECT_EQ(GetLastError(), 126u);
        }
        HMODULE gx = LoadLibraryW(u"GX.dll");
        EXPECT_EQ(gx != nullptr, c.gapi);
        if (ddraw != nullptr) {
            EXPECT_TRUE(FreeLibrary(ddraw));
        }
        if (gx != nullptr) {
            EXPECT_TRUE(FreeLibrary(gx));
        }
    }
}

TEST_F(Modules, EntriesAreFoundByTheirExactNames) {
    ASSERT_TRUE(useDisplayPanel(panelWith(true, true)));
    HMODULE ddraw = LoadLibraryW(u"\\Windows\\DDRAW.DLL");
    ASSERT_NE(ddraw, nullptr) << "the file name counts, without regard to case";
    auto create =
        reinterpret_cast<DirectDrawCreateFunction>(GetProcAddress(ddraw, u"DirectDrawCreate"));
    ASSERT_EQ(create, &DirectDrawCreate);
    // Unlike the file name, an entry name must match in case.
    EXPECT_EQ(GetProcAddress(ddraw, u"directdrawcreate"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);

    HMODULE gx = LoadLibraryW(u"gx.dll");
    ASSERT_NE(gx, nullptr);
    // GX entries are looked up by their decorated C++ names, which have to be spelled out in full.
    auto open = reinterpret_cast<int (*)()>(GetProcAddress(gx, u"?GXOpenInput@@YAHXZ"));
    auto close = reinterpret_cast<int (*)()>(GetProcAddress(gx, u"?GXCloseInput@@YAHXZ"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(open(), 1);
    // The call through the looked-up pointer must change the same capture state that
    // gapiInputCaptured reports.
    EXPECT_TRUE(gapiInputCaptured());
    EXPECT_EQ(close(), 1);
    EXPECT_FALSE(gapiInputCaptured());
    EXPECT_TRUE(FreeLibrary(ddraw));
    EXPECT_TRUE(FreeLibrary(gx));
    EXPECT_EQ(LoadLibraryW(u"nothing.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
}

TEST_F(Modules, AModuleStaysLoadedUntilItsLastReferenceIsDropped) {
    ASSERT_TRUE(useDisplayPanel(panelWith(true, true)));
    HMODULE first = LoadLibraryW(u"GX.dll");
    HMODULE second = LoadLibraryW(u"GX.dll");
    ASSERT_NE(first, nullptr);
    // Both loads give the same handle, so from here on only the reference count tells whether the
    // module is still loaded.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(second, gxOpenInputEntry), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    // The handle value is now stale on purpose: two loads and two frees leave no reference, so the
    // lookup must reject it.
    EXPECT_EQ(GetProcAddress(second, gxOpenInputEntry), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
}

TEST_F(Modules, RegisteredModulesAreFoundByNameAndOrdinal) {
    // An entry is found either by its name or, when the name is null, by its ordinal. The table is
    // static, so it stays valid after the test returns.
    static const ModuleExport exports[] = {
        {u"Answer", 0, reinterpret_cast<FARPROC>(&answer42)},
        {nullptr, 12, reinterpret_cast<FARPROC>(&answer7)},
    };
    ASSERT_TRUE(registerModule({u"answers.dll", nullptr, exports, 2}));
    // Without a file name nothing could load the module, so it is refused.
    EXPECT_FALSE(registerModule({nullptr, nullptr, exports, 2}));
    HMODULE m = LoadLibraryW(u"Answers.dll");
    ASSERT_NE(m, nullptr);
    auto byName = reinterpret_cast<int (*)()>(GetProcAddress(m, u"Answer"));
    // An ordinal travels as a small integer in the name pointer, the usual Windows convention;
    // uintptr_t widens it to pointer size first.
    auto byOrdinal = reinterpret_cast<int (*)()>(
        GetProcAddressW(m, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(12))));
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byName(), 42);
    EXPECT_EQ(byOrdinal(), 7);
    EXPECT_EQ(GetProcAddressW(m, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(13))), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
}
