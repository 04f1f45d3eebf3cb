#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/event.h"
#include "platform/handle_table.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace {
constexpr DWORD clockStart = 0x7FFF0000u;

std::atomic<DWORD> hookCalls{0};
std::atomic<DWORD> hookTotal{0};
void countingHook(DWORD ms) {
    hookCalls.fetch_add(1);
    hookTotal.fetch_add(ms);
}

// Every test leaves the clock real and without a hook, as the program starts.
class Clock : public testing::Test {
  protected:
    void SetUp() override {
        hookCalls = 0;
        hookTotal = 0;
    }
    void TearDown() override {
        setVirtualClock(false);
        setSleepHook(nullptr);
    }
};

TEST_F(Clock, RealClockStartsHighAndFollowsRealTime) {
    ASSERT_FALSE(clockIsVirtual());
    DWORD before = GetTickCount();
    EXPECT_GE(before, clockStart); // the tests run far less than 24 days
    Sleep(20);
    DWORD slept = GetTickCount() - before;
    EXPECT_GE(slept, 20u);
    EXPECT_LT(slept, 5000u);
    // Moving the virtual clock does nothing to the real one.
    advanceVirtualClock(0x40000000u);
    EXPECT_LT(GetTickCount() - before, 0x10000000u);
}

TEST_F(Clock, VirtualClockMovesOnlyByAdvanceAndSleep) {
    setVirtualClock(true);
    ASSERT_TRUE(clockIsVirtual());
    EXPECT_EQ(GetTickCount(), clockStart);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(GetTickCount(), clockStart);
    advanceVirtualClock(45000);
    EXPECT_EQ(GetTickCount(), clockStart + 45000);

    auto realStart = std::chrono::steady_clock::now();
    Sleep(60000); // a virtual minute takes no real time
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(10));
    EXPECT_EQ(GetTickCount(), clockStart + 105000);

    // Switching on again changes nothing; off and on starts the same run again.
    setVirtualClock(true);
    EXPECT_EQ(GetTickCount(), clockStart + 105000);
    setVirtualClock(false);
    setVirtualClock(true);
    EXPECT_EQ(GetTickCount(), clockStart);

    // The count wraps as a 32-bit number; unsigned differences stay right across the wrap.
    DWORD before = GetTickCount();
    advanceVirtualClock(0x80010000u);
    EXPECT_EQ(GetTickCount(), 0x00000000u);
    advanceVirtualClock(300);
    EXPECT_EQ(GetTickCount() - before, 0x80010000u + 300);
}

TEST_F(Clock, SleepCallsTheHookWithTheTimeSlept) {
    setSleepHook(countingHook);
    Sleep(3); // real
    setVirtualClock(true);
    Sleep(15);
    Sleep(0);
    EXPECT_EQ(hookCalls.load(), 3u);
    EXPECT_EQ(hookTotal.load(), 18u);
    setSleepHook(nullptr);
    Sleep(5);
    EXPECT_EQ(hookCalls.load(), 3u);
}

TEST_F(Clock, VirtualTimedOutWaitMovesTheClockByItsTimeout) {
    setVirtualClock(true);
    setSleepHook(countingHook);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount(), clockStart);
    // A timed wait still waits in real time, for other threads to signal.
    auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 25), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(25));
    EXPECT_EQ(GetTickCount(), clockStart + 25);

    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), clockStart + 25);
    EXPECT_EQ(hookCalls.load(), 0u); // a wait is no Sleep for the front end
    CloseHandle(event);
}

TEST_F(Clock, VirtualWaitSatisfiedByAnotherThreadLeavesTheClock) {
    setVirtualClock(true);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE setter = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            HANDLE e = static_cast<HANDLE>(p);
            while (waitingThreadCount(e) != 1) std::this_thread::yield();
            SetEvent(e);
            return 0;
        },
        event, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), clockStart);
    WaitForSingleObject(setter, INFINITE);
    CloseHandle(setter);
    CloseHandle(event);
}

TEST_F(Clock, VirtualSleepsFromTwoThreadsAllCount) {
    setVirtualClock(true);
    HANDLE other = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            for (int i = 0; i < 1000; ++i) Sleep(1);
            return 0;
        },
        nullptr, 0, nullptr);
    for (int i = 0; i < 1000; ++i) {
        Sleep(2);
        (void)GetTickCount();
    }
    ASSERT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), clockStart + 3000);
    CloseHandle(other);
}
} // namespace
