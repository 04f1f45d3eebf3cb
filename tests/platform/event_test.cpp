/*
 * Covers events from creation to closing: setting, resetting and pulsing, manual and automatic
 * reset, sharing by name, and rejected arguments. Tests that need a blocked thread start
 * waitForEvent with a shared Waiters and hold back the signal until waitingThreadCount shows the
 * thread waiting. Waits with a zero timeout probe the state without blocking, but on an
 * automatic-reset event a successful probe also uses up the signal.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/handle_table.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace {
// Polls until the condition holds, for at most five seconds.
bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the clock, so it runs at least once and a success is never
    // turned into a timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Shared by a test and its threads, so it must outlive each thread that is given it. The counter
// is atomic because several threads may add to it at once.
struct Waiters {
    HANDLE event;
    std::atomic<int> released{0};
};

// The wait's result becomes the thread's exit code, so the test can tell a real release from a
// failed wait, which would also raise the counter.
DWORD waitForEvent(void* parameter) {
    auto* waiters = static_cast<Waiters*>(parameter);
    DWORD result = WaitForSingleObject(waiters->event, INFINITE);
    waiters->released.fetch_add(1);
    return result;
}

// The expected number released is every waiter for manual reset and at most one for automatic
// reset.
struct PulseCase {
    const char* name;
    BOOL manualReset;
    int waiters;
    int released; // by the pulse
};

// GoogleTest finds this overload by the argument's namespace and prints the case name instead of
// raw bytes.
void PrintTo(const PulseCase& c, std::ostream* out) {
    *out << c.name;
}

class EventPulse : public testing::TestWithParam<PulseCase> {};

TEST_P(EventPulse, ReleasesTheThreadsWaitingAtThatMomentAndLeavesTheEventReset) {
    const PulseCase& c = GetParam();
    Waiters waiters;
    waiters.event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
    ASSERT_NE(waiters.event, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < c.waiters; ++i) {
        threads.push_back(CreateThread(nullptr, 0, waitForEvent, &waiters, 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    // A pulse reaches only threads that are already waiting. Pulsing before all have arrived would
    // lose it for the late ones and leave them blocked.
    ASSERT_TRUE(eventually([&] { return waitingThreadCount(waiters.event) == c.waiters; }));

    EXPECT_TRUE(EventModify(waiters.event, EVENT_PULSE));
    // The counter is raised only after a woken thread runs again, so it has to be polled.
    EXPECT_TRUE(eventually([&] { return waiters.released.load() == c.released; }));
    EXPECT_EQ(waitingThreadCount(waiters.event), c.waiters - c.released);
    // Nothing of the pulse is left over: a wait that starts now does not see it.
    EXPECT_EQ(WaitForSingleObject(waiters.event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Release the rest one pulse at a time, then every thread has ended.
    for (int left = c.waiters - c.released; left > 0; --left) {
        // Waiting for the exact count makes sure the previous pulse has taken effect before the
        // next. Only the case with two automatic waiters gets here: 2 - 1 = 1, so one more pulse
        // is sent.
        ASSERT_TRUE(eventually([&] { return waitingThreadCount(waiters.event) == left; }));
        PulseEvent(waiters.event);
    }
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        // Starts at 1 because WAIT_OBJECT_0 is 0; a code that was never written would otherwise
        // pass.
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    CloseHandle(waiters.event);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventPulse,
                         testing::Values(PulseCase{"NoWaiterManualIsLost", TRUE, 0, 0},
                                         PulseCase{"NoWaiterAutoIsLost", FALSE, 0, 0},
                                         PulseCase{"OneWaiterManual", TRUE, 1, 1},
                                         PulseCase{"OneWaiterAuto", FALSE, 1, 1},
                                         PulseCase{"TwoWaitersManualBothWoken", TRUE, 2, 2},
                                         PulseCase{"TwoWaitersAutoOneWoken", FALSE, 2, 1}),
                         [](const testing::TestParamInfo<PulseCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once, which limits what a case may be called.
                             return std::string(param.param.name);
                         });

TEST(Event, PulseOfASignalledEventWithoutWaiterResetsIt) {
    // Created signalled, so the timeout below can only come from the reset that ends the pulse.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(EventModify(event, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The second wait succeeds as well, because a wait does not use up a manual-reset signal.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(EventModify(event, EVENT_RESET));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);

    HANDLE initiallySet = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
    CloseHandle(initiallySet);
}

TEST(Event, AutoResetIsTakenByOneWait) {
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Two sets with no wait between them leave one signal: the first wait takes it and the second
    // times out.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(SetEvent(event)); // signals do not add up
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(Event, SetOfAutoResetWithAWaiterReleasesItAndStaysReset) {
    Waiters waiters;
    waiters.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, waitForEvent, &waiters, 0, nullptr);
    ASSERT_TRUE(eventually([&] { return waitingThreadCount(waiters.event) == 1; }));
    EXPECT_TRUE(SetEvent(waiters.event));
    // The thread must have ended before the probe below; otherwise the probe could compete with it
    // for the single signal.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(waiters.event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(thread);
    CloseHandle(waiters.event);
}

TEST(Event, SecondCreateOfANameOpensTheSameEvent) {
    // Seeds an error so that the check below proves a successful create clears it. Callers rely on
    // this value to tell a new event from an opened one.
    SetLastError(ERROR_FILE_NOT_FOUND);
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"ZazTestSameName");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The second call's reset mode and state are not looked at.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"ZazTestSameName");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Each call gives its own handle to the one event, and each has to be closed.
    EXPECT_NE(second, first);
    EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0); // still manual reset

    // Names are case-sensitive; unnamed events are never shared.
    HANDLE other = CreateEventW(nullptr, TRUE, FALSE, u"zaztestsamename");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The first event is signalled at this point, so a timeout shows that this one is separate.
    EXPECT_EQ(WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    HANDLE unnamed = CreateEventW(nullptr, TRUE, FALSE, u"");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // Once every handle is closed the name is free again: a new, reset event.
    CloseHandle(first);
    CloseHandle(second);
    // The old event was signalled when its last handle closed, so the timeout below shows that its
    // state was not carried over.
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"ZazTestSameName");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(again, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(again);
    CloseHandle(other);
    CloseHandle(unnamed);
}

TEST(Event, NamedEventOutlivesTheHandleAThreadWaitsThrough) {
    Waiters waiters;
    waiters.event = CreateEventW(nullptr, TRUE, FALSE, u"ZazTestClosedWhileWaiting");
    HANDLE thread = CreateThread(nullptr, 0, waitForEvent, &waiters, 0, nullptr);
    ASSERT_TRUE(eventually([&] { return waitingThreadCount(waiters.event) == 1; }));
    // Opened before the waiting handle is closed, so the event and its name still have an owner.
    // The thread must then wake by a signal sent through this other handle.
    HANDLE keeper = CreateEventW(nullptr, TRUE, FALSE, u"ZazTestClosedWhileWaiting");
    EXPECT_TRUE(CloseHandle(waiters.event));
    EXPECT_TRUE(SetEvent(keeper));
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(keeper);
}

TEST(Event, BadArguments) {
    // The limit counts characters without the terminating zero: MAX_PATH of them are accepted, one
    // more is not.
    std::u16string tooLong(MAX_PATH + 1, u'x');
    HANDLE longName = CreateEventW(nullptr, TRUE, FALSE, tooLong.c_str());
    EXPECT_EQ(longName, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    std::u16string longest(MAX_PATH, u'x');
    HANDLE longestName = CreateEventW(nullptr, TRUE, FALSE, longest.c_str());
    EXPECT_NE(longestName, nullptr);
    CloseHandle(longestName);

    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    // A thread handle is waitable but not an event.
    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    // A closed handle, null, the invalid value, a number never handed out and a handle of the
    // wrong kind must all fail alike. The error is cleared each time so that an earlier failure
    // cannot satisfy the check.
    for (HANDLE bad : {closed, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE,
                       reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777)), thread}) {
        SetLastError(0);
        EXPECT_FALSE(EventModify(bad, EVENT_SET));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    CloseHandle(thread);

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // On a valid event an unknown function code gives a different error from a bad handle.
    for (DWORD function : {0u, 4u, 0xFFFFFFFFu}) {
        SetLastError(0);
        EXPECT_FALSE(EventModify(event, function));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    CloseHandle(event);
}
} // namespace
