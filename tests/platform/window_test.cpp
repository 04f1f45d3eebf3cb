// Windows of one process: classes, creation and destruction, the foreground window and the
// focus messages, finding windows, painting, and the cursor, message box and shell bars.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/window/cursor.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/shell_ui.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"
#include "test_device.h"

namespace {

// One recorded message. lParam is left out; for focus messages wParam names the other window
// taking part, or is 0.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
};

// The window procedure reports through these globals. SetUp resets the list and the refusal flag,
// but createdTitle keeps its value until the next WM_CREATE.
std::vector<Seen> seen;
std::u16string createdTitle;
bool refuseCreation = false;

LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        createdTitle = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpszName;
        // Returns before the message is recorded, so a refused creation adds nothing to the list.
        if (refuseCreation) return -1;
    }
    if (message == WM_CREATE || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
        message == WM_DESTROY) {
        seen.push_back({window, message, wParam});
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<HostWindowRequest> hostRequests;
// Keeps only the order of the requests and drops the window they were for.
void hostHook(HWND, HostWindowRequest request) {
    hostRequests.push_back(request);
}

// Starts each test with the host focus on and empty records. Windows made through make() are
// tracked and destroyed afterwards, and the station folder is deleted so that titles can be used
// again.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class outlives the single test, so it is registered only by the first SetUp; a
        // second try would be refused.
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = recordingProcedure;
            windowClass.lpszClassName = u"WindowTestWindow";
            return RegisterClassW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        setHostFocus(true);
        seen.clear();
        hostRequests.clear();
        refuseCreation = false;
    }

    void TearDown() override {
        // The hook goes first, so that destroying the windows cannot call it.
        setHostWindowHook(nullptr);
        // Goes from the newest window to the oldest, so children come before their parents. The
        // IsWindow test passes over those a test has already destroyed.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (IsWindow(*it)) DestroyWindow(*it);
        }
        MSG message;
        for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        setHostFocus(true);
        std::filesystem::remove_all(windowStationFolder());
    }

    // The window is visible by default and so takes the foreground. Tests that must not have focus
    // changes or a first paint pass style 0. The size of 240 by 320 is relied on by the paint
    // test.
    HWND make(const char16_t* title, DWORD style = WS_VISIBLE, HWND parent = nullptr,
              const char16_t* className = u"WindowTestWindow") {
        HWND window = CreateWindowExW(0, className, title, style, 0, 0, 240, 320, parent, nullptr,
                                      nullptr, nullptr);
        if (window != nullptr) made_.push_back(window);
        return window;
    }

    // Picks out the focus messages in order of arrival, so creation and destruction do not disturb
    // the comparison.
    static std::vector<Seen> focusMessages() {
        std::vector<Seen> found;
        for (const Seen& s : seen) {
            if (s.message == WM_SETFOCUS || s.message == WM_KILLFOCUS) found.push_back(s);
        }
        return found;
    }

    static WPARAM number(HWND window) { return reinterpret_cast<WPARAM>(window); }

    TestDevice device_;
    std::vector<HWND> made_;
};

// Needed by EXPECT_EQ to compare lists of Seen; googletest uses PrintTo below to show them when
// they differ.
bool operator==(const Seen& a, const Seen& b) {
    return a.window == b.window && a.message == b.message && a.wParam == b.wParam;
}
void PrintTo(const Seen& s, std::ostream* out) {
    *out << "{" << s.window << ", " << s.message << ", " << s.wParam << "}";
}

TEST_F(WindowTest, ClassesAreRegisteredOnceByNameWithoutRegardToCase) {
    WNDCLASSW noName{};
    noName.lpfnWndProc = recordingProcedure;
    WNDCLASSW noProcedure{};
    noProcedure.lpszClassName = u"NoProcedure";
    WNDCLASSW again{};
    again.lpfnWndProc = recordingProcedure;
    again.lpszClassName = u"windowtestWINDOW";
    struct Case {
        const WNDCLASSW* windowClass;
        DWORD error;
    } cases[] = {
        {nullptr, ERROR_INVALID_PARAMETER},
        {&noName, ERROR_INVALID_PARAMETER},
        {&noProcedure, ERROR_INVALID_PARAMETER},
        {&again, ERROR_CLASS_ALREADY_EXISTS},
    };
    for (const Case& c : cases) {
        // Cleared each time, so an error left by the case before cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(RegisterClassW(c.windowClass), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // A class with windows stays; without them it can be given back and registered again.
    HWND window = make(u"classy", 0);
    EXPECT_FALSE(UnregisterClassW(u"WINDOWTESTWINDOW", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(window);
    WNDCLASSW temporary{};
    temporary.lpfnWndProc = recordingProcedure;
    temporary.lpszClassName = u"TemporaryClass";
    EXPECT_NE(RegisterClassW(&temporary), 0);
    EXPECT_TRUE(UnregisterClassW(u"temporaryclass", nullptr));
    EXPECT_FALSE(UnregisterClassW(u"TemporaryClass", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    EXPECT_NE(RegisterClassW(&temporary), 0);
    // Gives the name back at the end, since classes stay registered from one test to the next.
    EXPECT_TRUE(UnregisterClassW(u"TemporaryClass", nullptr));
}

TEST_F(WindowTest, CreationFailsCleanly) {
    SetLastError(0);
    EXPECT_EQ(make(u"x", 0, nullptr, u"NoSuchClass"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // The class is valid here, so the failure comes from the parent, which is not a window.
    EXPECT_EQ(make(u"x", 0, reinterpret_cast<HWND>(0x12345)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // WM_CREATE answering -1: no window, and its name is free again.
    refuseCreation = true;
    EXPECT_EQ(make(u"refused"), nullptr);
    EXPECT_EQ(createdTitle, u"refused");
    // The name must already be free at this point; the same title is then created with success.
    EXPECT_EQ(FindWindowW(u"WindowTestWindow", u"refused"), nullptr);
    refuseCreation = false;
    EXPECT_NE(make(u"refused"), nullptr);
}

TEST_F(WindowTest, ATopLevelClassAndTitleIsTakenOnce) {
    HWND first = make(u"ZAZ", 0);
    ASSERT_NE(first, nullptr);
    SetLastError(0);
    // The class is spelled in another case but is still the same class, so the pair is taken.
    EXPECT_EQ(make(u"ZAZ", 0, nullptr, u"WINDOWTESTWINDOW"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(make(u"zaz", 0), nullptr);        // titles are compared exactly
    EXPECT_NE(make(u"ZAZ", 0, first), nullptr); // a child is not in the station
    // Frees the name. The child with the same title goes with its parent and does not hold it.
    DestroyWindow(first);
    EXPECT_NE(make(u"ZAZ", 0), nullptr);
}

// A null class or title matches any value. With only the class given, both "ZAZ" and "Other" fit,
// and the one made first is returned.
TEST_F(WindowTest, FindWindowMatchesClassWithoutCaseAndTitleExactly) {
    HWND main = make(u"ZAZ", 0);
    HWND second = make(u"Other", 0);
    make(u"Child", 0, main);
    struct Case {
        const char16_t* className;
        const char16_t* title;
        HWND expected;
    } cases[] = {
        {u"WindowTestWindow", u"ZAZ", main},      {u"windowtestwindow", u"ZAZ", main},
        {u"WindowTestWindow", u"zaz", nullptr},   {nullptr, u"Other", second},
        {u"WindowTestWindow", nullptr, main},     // the oldest
        {u"WindowTestWindow", u"Child", nullptr}, // not top-level
        {u"NoSuchClass", u"ZAZ", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindWindowW(c.className, c.title), c.expected);
    }
}

// Follows the foreground through creation, switching, minimizing and the loss of the host's focus.
// The window losing the focus is told first, with the gaining window in wParam, then the gaining
// window with the losing one. A wParam of 0 means there is no other window.
TEST_F(WindowTest, TheForegroundWindowGetsTheFocusMessages) {
    HWND a = make(u"a");
    HWND b = make(u"b");
    // Each visible top-level window takes the foreground when it is made.
    EXPECT_EQ(focusMessages(),
              (std::vector<Seen>{
                  {a, WM_SETFOCUS, 0}, {a, WM_KILLFOCUS, number(b)}, {b, WM_SETFOCUS, number(a)}}));
    EXPECT_EQ(GetForegroundWindow(), b);

    // Set only now, so the requests compared at the end do not include those from creating a and
    // b.
    setHostWindowHook(hostHook);
    seen.clear();
    EXPECT_TRUE(SetForegroundWindow(a));
    EXPECT_TRUE(SetForegroundWindow(a)); // already there: no messages
    EXPECT_EQ(focusMessages(),
              (std::vector<Seen>{{b, WM_KILLFOCUS, number(a)}, {a, WM_SETFOCUS, number(b)}}));

    seen.clear();
    // Although b is still visible, minimizing a does not pass the foreground on to it.
    ShowWindow(a, SW_MINIMIZE);
    EXPECT_EQ(focusMessages(), (std::vector<Seen>{{a, WM_KILLFOCUS, 0}}));
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    // The host window gets the focus back: the oldest visible window takes the foreground.
    seen.clear();
    setHostFocus(true);
    EXPECT_EQ(focusMessages(), (std::vector<Seen>{{a, WM_SETFOCUS, 0}}));
    EXPECT_EQ(GetForegroundWindow(), a);

    // While the host has no focus, no window has it.
    seen.clear();
    setHostFocus(false);
    // The foreground moves to b without a focus message. When the host's focus returns, b gets
    // WM_SETFOCUS with 0, since no window had the focus in between.
    SetForegroundWindow(b);
    EXPECT_EQ(focusMessages(), (std::vector<Seen>{{a, WM_KILLFOCUS, 0}}));
    setHostFocus(true);
    EXPECT_EQ(focusMessages(), (std::vector<Seen>{{a, WM_KILLFOCUS, 0}, {b, WM_SETFOCUS, 0}}));

    // The second call for a asked for Raise although it sent no messages, and so did the call for
    // b while the host had no focus. The setHostFocus calls add no request.
    EXPECT_EQ(hostRequests, (std::vector<HostWindowRequest>{
                                HostWindowRequest::Raise, HostWindowRequest::Raise,
                                HostWindowRequest::Minimize, HostWindowRequest::Raise}));
}

TEST_F(WindowTest, DestroyingAWindowEndsItsFocusItsChildrenAndItsMessages) {
    HWND parent = make(u"parent");
    HWND child = make(u"child", 0, parent);
    // Left in the queue on purpose: it must vanish together with its window.
    PostMessageW(parent, WM_USER, 0, 0);
    seen.clear();

    // Only the window's own thread may destroy it.
    BOOL fromOtherThread = TRUE;
    DWORD otherError = 0;
    std::thread([&] {
        fromOtherThread = DestroyWindow(parent);
        // Read inside the thread, because the last error is kept for each thread separately.
        otherError = GetLastError();
    }).join();
    EXPECT_FALSE(fromOtherThread);
    EXPECT_EQ(otherError, ERROR_ACCESS_DENIED);

    EXPECT_TRUE(DestroyWindow(parent));
    // The focus is taken away before WM_DESTROY, and the parent hears of its destruction before
    // the child does.
    EXPECT_EQ(seen,
              (std::vector<Seen>{
                  {parent, WM_KILLFOCUS, 0}, {parent, WM_DESTROY, 0}, {child, WM_DESTROY, 0}}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, InvalidatingAsksForOnePaintAfterThePostedMessages) {
    HWND window = make(u"painted", 0);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)); // not visible: no paint
    InvalidateRect(window, nullptr, FALSE);
    // A second request before any painting merges with the first, so a single WM_PAINT is
    // expected.
    InvalidateRect(window, nullptr, TRUE);
    PostMessageW(window, WM_USER, 0, 0);
    // PM_NOREMOVE only looks, so the same message is taken out by the next call with PM_REMOVE.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER);
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_EQ(message.hwnd, window);

    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    EXPECT_NE(dc, nullptr);
    // InvalidateRect was given no rectangle, which means the whole window, hence the full size
    // from make().
    EXPECT_EQ(paint.rcPaint.right, 240);
    EXPECT_EQ(paint.rcPaint.bottom, 320);
    EXPECT_TRUE(EndPaint(window, &paint));
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)); // painted: validated
    EXPECT_EQ(BeginPaint(reinterpret_cast<HWND>(0x12345), &paint), nullptr);
}

std::vector<HCURSOR> cursorsShown;
void cursorHook(HCURSOR cursor) {
    cursorsShown.push_back(cursor);
}

TEST(Cursor, TheWaitAndArrowCursorsAreShownAndReadable) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    // 32513 lies between the arrow's 32512 and the wait cursor's 32514, but it has no cursor here.
    // Below, a module handle other than null is refused even with a known id.
    EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32513))),
              nullptr);
    EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(1), IDC_WAIT), nullptr);

    cursorsShown.clear();
    setCursorHook(cursorHook);
    // The answer is not checked, as it depends on the cursor set before this test.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(currentCursor(), wait);
    EXPECT_EQ(currentCursorId(), 32514u);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(currentCursorId(), 32512u);
    setCursorHook(nullptr);
    EXPECT_EQ(cursorsShown, (std::vector<HCURSOR>{arrow, wait, arrow}));
}

struct Box {
    std::u16string text, caption;
    UINT type;
};
std::vector<Box> boxes;
int cancellingHook(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    // The texts are copied into strings, which a null pointer would not allow. MessageBoxW must
    // therefore replace missing ones first: the text becomes empty and the caption "Error".
    boxes.push_back({text, caption, type});
    return IDCANCEL;
}

TEST(MessageBox, TheHookAnswersOrStderrHearsIt) {
    boxes.clear();
    setMessageBoxHook(cancellingHook);
    EXPECT_EQ(
        MessageBoxW(nullptr, u"Deletion Failed - x", u"Message", MB_TOPMOST | MB_ICONINFORMATION),
        IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDCANCEL);
    setMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Deletion Failed - x");
    EXPECT_EQ(boxes[0].caption, u"Message");
    EXPECT_EQ(boxes[0].type, MB_TOPMOST | MB_ICONINFORMATION);
    EXPECT_EQ(boxes[1].text, u"");
    EXPECT_EQ(boxes[1].caption, u"Error");

    // Without a hook the box is written to stderr as caption, colon and text in UTF-8, so U+00E9
    // becomes the bytes C3 A9, and the answer is IDOK.
    testing::internal::CaptureStderr();
    int answer = MessageBoxW(nullptr, u"Image Crop Failed - \u00e9", u"Message", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Message: Image Crop Failed - \xc3\xa9\n");
    EXPECT_EQ(answer, IDOK);
}

TEST_F(WindowTest, FullScreenStatesAreRecordedPairByPair) {
    HWND window = make(u"full", 0);
    // The call count runs on through the process, so the test compares it with the value found
    // here.
    ShellBars before = shellBars();
    EXPECT_TRUE(SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    ShellBars hidden = shellBars();
    EXPECT_FALSE(hidden.taskBarShown);
    EXPECT_FALSE(hidden.sipButtonShown);
    EXPECT_FALSE(hidden.startIconShown);
    // The state is the sum of the flags passed: 0x02 for the task bar, 0x08 for the input button
    // and 0x20 for the start icon give 0x2A.
    EXPECT_EQ(hidden.lastState, 0x2Au);
    EXPECT_EQ(hidden.calls, before.calls + 1);

    EXPECT_TRUE(SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON));
    ShellBars shown = shellBars();
    EXPECT_TRUE(shown.taskBarShown);
    EXPECT_FALSE(shown.sipButtonShown); // not named: left as it was
    EXPECT_TRUE(shown.startIconShown);

    // Showing and hiding the same bar contradict each other, so the call is refused. Neither this
    // nor the call with an invalid window may raise the count.
    EXPECT_FALSE(SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_HIDETASKBAR));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SHFullScreen(reinterpret_cast<HWND>(0x12345), SHFS_HIDETASKBAR));
    EXPECT_EQ(shellBars().calls, shown.calls);
    InitCommonControls();
}

} // namespace
