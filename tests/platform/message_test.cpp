// Message queues and timers: what GetMessageW and PeekMessageW take and in which order,
// the timers' empty-queue rule, quitting, sending and broadcasting, and the waits across
// threads and through the front end's idle hook.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"
#include "test_device.h"

namespace {

// One call of the window procedure. The thread is the one the procedure ran on, which need not be
// the one that sent the message.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    DWORD thread;
};

// Guards seenMessages, since tests here also send and post from a second thread.
std::mutex seenLock;
std::vector<Seen> seenMessages;

constexpr UINT doubleIt = WM_USER + 99; // answered with wParam * 2

// The inner block releases the lock before DefWindowProcW runs. That call can send further
// messages to this same procedure, which would then lock a mutex its own thread already holds.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> guard(seenLock);
        seenMessages.push_back({window, message, wParam, GetCurrentThreadId()});
    }
    if (message == doubleIt) return static_cast<LRESULT>(wParam * 2);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns copies in order of arrival, so the caller can look at them without the lock.
std::vector<Seen> seenFor(HWND window, UINT message) {
    std::lock_guard<std::mutex> guard(seenLock);
    std::vector<Seen> found;
    for (const Seen& s : seenMessages) {
        if (s.window == window && s.message == message) found.push_back(s);
    }
    return found;
}

// Gives each test an empty record and destroys the windows it made. Windows have to come from
// make() for the cleanup to know them.
class MessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A static local runs this once per process, since registering the same class name again
        // would fail. The result is kept, so every later test also stops if registration failed.
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = recordingProcedure;
            windowClass.lpszClassName = u"MessageTestWindow";
            return RegisterClassW(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        std::lock_guard<std::mutex> guard(seenLock);
        seenMessages.clear();
    }

    void TearDown() override {
        // The hook goes first, so that no cleanup step can call into a finished test.
        setIdleHook(nullptr);
        for (HWND window : made_) {
            // A window may already be gone, destroyed by the test itself or together with its
            // parent.
            if (IsWindow(window)) DestroyWindow(window);
        }
        // Leave the thread's queue empty for the next test (a quit request included).
        MSG message;
        // The windows' timers went with them above. The limit keeps the loop finite even if
        // something goes on producing messages, as a zero-period timer does.
        for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        setVirtualClock(false);
        std::filesystem::remove_all(windowStationFolder());
    }

    HWND make(const char16_t* title, HWND parent = nullptr) {
        HWND window = CreateWindowExW(0, u"MessageTestWindow", title, 0, 0, 0, 240, 320, parent,
                                      nullptr, nullptr, nullptr);
        // The ASSERT macros need a function returning void, so a failure here is recorded and the
        // test carries on.
        EXPECT_NE(window, nullptr);
        made_.push_back(window);
        return window;
    }

    // The next message PeekMessageW takes with the filter, or WM_NULL with wParam 0 for none.
    static MSG take(HWND window = nullptr, UINT low = 0, UINT high = 0, UINT flags = PM_REMOVE) {
        MSG message{};
        // Clears whatever a failed peek may have left, so that callers can rely on WM_NULL.
        if (!PeekMessageW(&message, window, low, high, flags)) message = MSG{};
        return message;
    }

    TestDevice device_;
    std::vector<HWND> made_;
};

// Timer 1 is due at 100 and timer 2 at 30. At 150 timer 2 has missed five periods, yet it speaks
// once and is next due at 180, the 30 ms checked near the end. Timer 1 is then due at 250, so the
// last advance wakes only timer 2.
TEST_F(MessageTest, TimersSpeakInDueOrderOnlyWhenTheQueueIsEmptyAndOncePerTimer) {
    setVirtualClock(true);
    HWND window = make(u"timers");
    EXPECT_EQ(SetTimer(window, 1, 100, nullptr), 1u);
    EXPECT_EQ(SetTimer(window, 2, 30, nullptr), 2u);
    EXPECT_EQ(take().message, WM_NULL);
    EXPECT_EQ(msUntilNextTimer(), 30u);

    // Both overdue, timer 2 for a while: a posted message still goes first, then the earlier
    // due timer, and a timer that missed several periods speaks once.
    advanceVirtualClock(150);
    ASSERT_TRUE(PostMessageW(window, WM_USER, 7, 0));
    EXPECT_TRUE(messagesPending());
    // The three are initialised from left to right, so the names match the order in which the
    // messages were taken.
    MSG first = take(), second = take(), third = take();
    EXPECT_EQ(first.message, WM_USER);
    EXPECT_EQ(second.message, WM_TIMER);
    EXPECT_EQ(second.wParam, 2u);
    EXPECT_EQ(second.hwnd, window);
    EXPECT_EQ(third.message, WM_TIMER);
    EXPECT_EQ(third.wParam, 1u);
    EXPECT_EQ(take().message, WM_NULL);
    EXPECT_FALSE(messagesPending());

    // Next due one period after it was taken.
    EXPECT_EQ(msUntilNextTimer(), 30u);
    advanceVirtualClock(30);
    EXPECT_EQ(take().wParam, 2u);
    EXPECT_EQ(take().message, WM_NULL);
}

TEST_F(MessageTest, SettingATimerAgainRestartsItAndKillingItStopsIt) {
    setVirtualClock(true);
    HWND window = make(u"restart");
    SetTimer(window, 5, 50, nullptr);
    advanceVirtualClock(40);
    // The clock stands at 40, so the new due time is 240. At 100 the old due time of 50 has passed
    // without a tick, and at 240 the timer speaks.
    SetTimer(window, 5, 200, nullptr); // the same timer, now due 200 ms from here
    advanceVirtualClock(60);
    EXPECT_EQ(take().message, WM_NULL);
    advanceVirtualClock(140);
    MSG tick = take();
    EXPECT_EQ(tick.message, WM_TIMER);
    EXPECT_EQ(tick.wParam, 5u);
    EXPECT_EQ(take().message, WM_NULL);

    EXPECT_TRUE(KillTimer(window, 5));
    EXPECT_FALSE(KillTimer(window, 5));
    advanceVirtualClock(1000);
    EXPECT_EQ(take().message, WM_NULL);
    EXPECT_EQ(msUntilNextTimer(), INFINITE);
}

TEST_F(MessageTest, ZeroPeriodTimerSpeaksAtEveryEmptyQueueMoment) {
    setVirtualClock(true);
    HWND window = make(u"zero");
    // Such a timer is due again as soon as its tick is taken, so draining the queue would not end
    // until it is killed. A posted message still goes ahead of it.
    SetTimer(window, 1032, 0, nullptr);
    EXPECT_EQ(msUntilNextTimer(), 0u);
    // PM_NOREMOVE leaves the tick where it is.
    EXPECT_EQ(take(nullptr, 0, 0, PM_NOREMOVE).wParam, 1032u);
    EXPECT_EQ(take().wParam, 1032u);
    PostMessageW(window, WM_USER, 0, 0);
    EXPECT_EQ(take().message, WM_USER);
    EXPECT_EQ(take().wParam, 1032u);
    KillTimer(window, 1032);
    EXPECT_EQ(take().message, WM_NULL);
}

TEST_F(MessageTest, TimerPeriodsBeyondTheMaximumAreTakenAsTheMaximum) {
    // A period near 2^32 would otherwise land just behind the tick count: due at once.
    setVirtualClock(true);
    HWND window = make(u"long");
    SetTimer(window, 1, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(take().message, WM_NULL);
    // The virtual clock has not moved since SetTimer, so the wait left is exactly the capped
    // period.
    EXPECT_EQ(msUntilNextTimer(), USER_TIMER_MAXIMUM);
}

TEST_F(MessageTest, TimersOfADestroyedWindowAreGone) {
    setVirtualClock(true);
    HWND window = make(u"gone");
    SetTimer(window, 1, 10, nullptr);
    // Posted to show that a destroyed window's waiting messages go as well: the single take()
    // below must find neither this nor a tick.
    PostMessageW(window, WM_USER, 0, 0);
    DestroyWindow(window);
    advanceVirtualClock(100);
    EXPECT_EQ(take().message, WM_NULL);
    EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(window, 1));
}

// The wParam values 1 to 6 number the messages in posting order, so one number tells which message
// a filter found.
TEST_F(MessageTest, PeekMessageFiltersByWindowAndRange) {
    HWND window = make(u"filtered");
    HWND other = make(u"other");
    PostMessageW(window, WM_USER, 1, 0);
    PostMessageW(window, WM_MOUSEMOVE, 2, 0);
    PostMessageW(window, WM_KEYDOWN, 3, 0);
    PostMessageW(window, WM_LBUTTONUP, 4, 0);
    PostMessageW(other, WM_USER + 1, 5, 0);
    PostMessageW(nullptr, WM_APP, 6, 0); // to the thread, for no window

    // As a filter, a handle of -1 selects only messages posted to the thread with no window, while
    // a null handle accepts those and any window's.
    HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    struct Case {
        HWND window;
        UINT low, high;
        WPARAM expected; // wParam of the first message taken, 0 for none
    } cases[] = {
        {nullptr, 0, 0, 1},
        {window, WM_MOUSEMOVE, 0x20D, 2},
        {window, WM_KEYDOWN, WM_KEYDOWN, 3},
        {other, 0, 0, 5},
        {other, WM_MOUSEMOVE, 0x20D, 0},
        {threadOnly, 0, 0, 6},
        {nullptr, WM_APP, WM_APP, 6},
        {nullptr, WM_KEYUP, WM_KEYUP, 0},
        {nullptr, WM_KEYDOWN, WM_KEYDOWN - 1, 0}, // an empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.low << ".." << c.high);
        // Peeking without removing leaves all six messages in place, so the cases do not depend on
        // each other's order. A range of 0 to 0 means no range filter.
        EXPECT_EQ(take(c.window, c.low, c.high, PM_NOREMOVE).wParam, c.expected);
    }
    MSG bad{};
    // A handle that names no window yields nothing, although messages are waiting.
    EXPECT_FALSE(PeekMessageW(&bad, reinterpret_cast<HWND>(0x12345), 0, 0, PM_REMOVE));

    // Taken out of the middle, the rest keeps its order.
    EXPECT_EQ(take(window, WM_MOUSEMOVE, 0x20D).wParam, 2u);
    EXPECT_EQ(take(window, WM_MOUSEMOVE, 0x20D).wParam, 4u);
    EXPECT_EQ(take(window, WM_MOUSEMOVE, 0x20D).message, WM_NULL);
    std::vector<WPARAM> rest;
    for (MSG m = take(); m.message != WM_NULL; m = take()) rest.push_back(m.wParam);
    EXPECT_EQ(rest, (std::vector<WPARAM>{1, 3, 5, 6}));
}

// The quit request is made after the post and with a timer already due. It waits for the posted
// message but goes ahead of the timer, and it is taken only once.
TEST_F(MessageTest, PostQuitMessageEndsGetMessageWithTheExitCodeAfterThePostedMessages) {
    setVirtualClock(true);
    HWND window = make(u"quit");
    SetTimer(window, 1, 0, nullptr);
    PostMessageW(window, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG message{};
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0); // before the due timer
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    KillTimer(window, 1);
    EXPECT_EQ(take().message, WM_NULL);

    MSG bad{};
    // An invalid window gives -1, which a loop testing merely for nonzero would mistake for a
    // message.
    EXPECT_EQ(GetMessageW(&bad, reinterpret_cast<HWND>(0x12345), 0, 0), -1);
}

TEST_F(MessageTest, SendMessageCallsTheProcedureAndBroadcastReachesEveryTopLevelWindow) {
    HWND a = make(u"a");
    HWND b = make(u"b");
    HWND child = make(u"child", a);
    EXPECT_EQ(SendMessageW(a, doubleIt, 21, 0), 42);

    SendMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
    // Delivered before any message is taken, to the top-level windows only.
    EXPECT_EQ(seenFor(a, WM_WININICHANGE).size(), 1u);
    EXPECT_EQ(seenFor(b, WM_WININICHANGE).size(), 1u);
    EXPECT_EQ(seenFor(child, WM_WININICHANGE).size(), 0u);
    // Sent messages went straight to the procedure, so nothing is left in the queue.
    EXPECT_EQ(take().message, WM_NULL);

    PostMessageW(HWND_BROADCAST, WM_USER, 9, 0);
    MSG first = take(), second = take();
    // A posted broadcast becomes one message per top-level window, here in the order the windows
    // were made.
    EXPECT_EQ(first.hwnd, a);
    EXPECT_EQ(second.hwnd, b);
    EXPECT_EQ(take().message, WM_NULL);

    DestroyWindow(b);
    EXPECT_FALSE(PostMessageW(b, WM_USER, 0, 0));
    // Built by hand, because posting to a destroyed window is refused. If the procedure ran it
    // would answer 2, so the 0 and the empty record both show that it did not.
    MSG late{b, doubleIt, 1, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&late), 0);
    EXPECT_TRUE(seenFor(b, doubleIt).empty());
}

TEST_F(MessageTest, APostFromAnotherThreadWakesAWaitingGetMessage) {
    HWND window = make(u"woken");
    std::thread poster([window] {
        // Gives the main thread time to start waiting. The result does not depend on it, since a
        // message posted early would simply be found in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageW(window, WM_USER, 77, 0);
    });
    MSG message{};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    auto waited = std::chrono::steady_clock::now() - start;
    poster.join();
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_EQ(message.wParam, 77u);
    // A generous limit, so that a slow machine does not fail the test.
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(MessageTest, SendMessageFromAnotherThreadRunsOnTheWindowsThread) {
    HWND window = make(u"owner");
    DWORD owner = GetCurrentThreadId();
    std::thread sender([window] {
        // Blocks until the window's own thread has run the procedure, and then posts the answer,
        // 50 * 2 = 100, back to that thread.
        LRESULT result = SendMessageW(window, doubleIt, 50, 0);
        PostMessageW(window, WM_USER, static_cast<WPARAM>(result), 0);
    });
    MSG message{};
    // The sent message is handled inside GetMessageW and not returned by it. Joining before this
    // loop would hang, because the sender waits for this thread to handle its message.
    while (GetMessageW(&message, nullptr, 0, 0) == 1 && message.message != WM_USER) {
    }
    sender.join();
    EXPECT_EQ(message.wParam, 100u);
    std::vector<Seen> handled = seenFor(window, doubleIt);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].thread, owner);
}

// The hook takes nothing but the wait, so it shares its record and its target window with the test
// through these globals. The test sets both before installing it.
std::vector<DWORD> idleWaits;
HWND idlePostTarget = nullptr;

// Each call has to bring the wait to an end. With a timer pending, moving the clock by exactly ms
// makes it due. With INFINITE there is no timer to reach, so a message is posted instead.
void idleHook(DWORD ms) {
    idleWaits.push_back(ms);
    if (ms == INFINITE) {
        PostMessageW(idlePostTarget, WM_USER, 1, 0);
    } else {
        advanceVirtualClock(ms);
    }
}

TEST_F(MessageTest, TheIdleHookIsToldHowLongUntilTheNextTimer) {
    setVirtualClock(true);
    HWND window = make(u"idle");
    idleWaits.clear();
    idlePostTarget = window;
    setIdleHook(idleHook);

    DWORD start = GetTickCount();
    SetTimer(window, 1029, 45, nullptr);
    MSG message{};
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(GetTickCount() - start, 45u);
    // A single entry shows that the whole wait was announced at once, not in slices.
    EXPECT_EQ(idleWaits, (std::vector<DWORD>{45}));

    // No timer: the hook hears INFINITE and posts.
    KillTimer(window, 1029);
    idleWaits.clear();
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_EQ(idleWaits, (std::vector<DWORD>{INFINITE}));
}

TEST_F(MessageTest, WithoutAHookGetMessageWaitsForTheNextTimer) {
    // On the virtual clock the wait moves the clock, as a timed wait does.
    setVirtualClock(true);
    HWND window = make(u"waiting");
    DWORD start = GetTickCount();
    SetTimer(window, 1, 20, nullptr);
    MSG message{};
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_GE(GetTickCount() - start, 20u);
}

TEST(MessageHelpers, PointerCoordinatesKeepTheirSign) {
    struct Case {
        int x, y;
    } cases[] = {{0, 0}, {239, 319}, {-1, -5}, {32767, -32768}};
    for (const Case& c : cases) {
        // The casts to 16 bits keep a negative x from spreading its sign into y's half. For {-1,
        // -5} the halves are 0xFFFF and 0xFFFB, which GET_X_LPARAM and GET_Y_LPARAM read back as
        // signed.
        LPARAM packed = MAKELPARAM(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
        EXPECT_EQ(GET_X_LPARAM(packed), c.x);
        EXPECT_EQ(GET_Y_LPARAM(packed), c.y);
        // LOWORD and HIWORD give the same halves unsigned, so -1 reads as 65535.
        EXPECT_EQ(LOWORD(static_cast<uint64_t>(packed)), static_cast<uint16_t>(c.x));
        EXPECT_EQ(HIWORD(static_cast<uint64_t>(packed)), static_cast<uint16_t>(c.y));
    }
}

} // namespace
