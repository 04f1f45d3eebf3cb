/*
 * Exercises waits on events and threads: which index a wait answers, when it times out, what it
 * refuses, and how a thread's handle, id and exit code behave. Tests that need another thread to
 * be blocked poll waitingThreadCount until it is counted, and only then signal, so they do not
 * depend on scheduling. Results come back from the threads through shared memory, which is read
 * once an atomic or the thread's own handle shows that they are ready. The last test ends a child
 * process while its threads are still busy.
 */
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/event.h"
#include "platform/handle_table.h"
#include "platform/thread.h"

namespace {
// Polls about every millisecond for up to 5 seconds on the steady clock, which a change of the
// system time does not move. The condition is tried before the deadline, so one that already holds
// succeeds at once.
bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The thumbnail worker's loop: reset the start event, wait for either event, make a "pass"
// for start, end for stop.
struct WorkerEvents {
    HANDLE pair[2]; // start, stop
    // Not locked: the worker appends while it runs and the test reads only after waiting for the
    // thread to end. The counter below is atomic because it is polled meanwhile.
    std::vector<DWORD> results;
    std::atomic<int> passes{0};
};

DWORD workerLoop(void* parameter) {
    auto* events = static_cast<WorkerEvents*>(parameter);
    for (;;) {
        EventModify(events->pair[0], EVENT_RESET);
        DWORD result = WaitForMultipleObjects(2, events->pair, FALSE, INFINITE);
        events->results.push_back(result);
        if (result == WAIT_OBJECT_0) {
            events->passes.fetch_add(1);
        } else {
            // Index 1 is the stop event and ends with 0; anything else, such as WAIT_FAILED, ends
            // with 7, so a broken wait shows in the exit code instead of looping forever.
            return result == WAIT_OBJECT_0 + 1 ? 0 : 7;
        }
    }
}

TEST(Wait, WorkerWokenByStartPulseThenEndedByStopPulse) {
    WorkerEvents events;
    events.pair[0] = CreateEventW(nullptr, TRUE, FALSE, u"ThreadStart");
    events.pair[1] = CreateEventW(nullptr, TRUE, FALSE, u"ThreadStop");
    DWORD id = 0;
    HANDLE worker = CreateThread(nullptr, 0, workerLoop, &events, 0, &id);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(id, 0u);

    // A pulse releases only threads already waiting and leaves the event unsignalled, so one sent
    // before the worker blocks would be lost.
    ASSERT_TRUE(eventually([&] { return waitingThreadCount(events.pair[0]) == 1; }));
    EXPECT_EQ(waitingThreadCount(events.pair[1]), 1);
    EventModify(events.pair[0], EVENT_PULSE);
    ASSERT_TRUE(eventually([&] { return events.passes.load() == 1; }));
    // Checked after the pass count, since a waiter count of 1 on its own could still be the first
    // wait.
    ASSERT_TRUE(eventually([&] { return waitingThreadCount(events.pair[0]) == 1; }));

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EventModify(events.pair[1], EVENT_PULSE);
    ASSERT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(events.results, (std::vector<DWORD>{WAIT_OBJECT_0, WAIT_OBJECT_0 + 1}));
    // The handle of an ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(events.pair[0]);
    CloseHandle(events.pair[1]);
}

TEST(Wait, AnswersTheLowestSignalledIndexAndTakesOnlyThatAutoResetSignal) {
    HANDLE events[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                        CreateEventW(nullptr, FALSE, TRUE, nullptr),
                        CreateEventW(nullptr, FALSE, TRUE, nullptr)};
    // Events 1 and 2 both start signalled. The first wait uses up only 1, the second uses up 2,
    // and the third finds nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(events[0]);
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE event : events) CloseHandle(event);
}

struct TimeoutCase {
    DWORD timeout;
    bool signalled;
    DWORD expected;
};

class WaitTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(WaitTimeout, EndsAfterItsTimeout) {
    const TimeoutCase& c = GetParam();
    HANDLE event = CreateEventW(nullptr, TRUE, c.signalled, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, c.timeout), c.expected);
    auto waited = std::chrono::steady_clock::now() - start;
    if (c.expected == WAIT_TIMEOUT) {
        // Only the lower bound is checked here, as a loaded machine may wake the thread late.
        EXPECT_GE(waited, std::chrono::milliseconds(c.timeout));
    } else {
        EXPECT_LT(waited, std::chrono::seconds(1));
    }
    CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitTimeout,
    testing::Values(TimeoutCase{0, false, WAIT_TIMEOUT}, TimeoutCase{30, false, WAIT_TIMEOUT},
                    TimeoutCase{0, true, WAIT_OBJECT_0}, TimeoutCase{30, true, WAIT_OBJECT_0},
                    TimeoutCase{INFINITE, true, WAIT_OBJECT_0}),
    [](const testing::TestParamInfo<TimeoutCase>& param) {
        // INFINITE gets a word of its own, or the test name would carry its raw number.
        const TimeoutCase& c = param.param;
        return std::string(c.signalled ? "Signalled" : "NotSignalled") +
               (c.timeout == INFINITE ? std::string("Infinite") : std::to_string(c.timeout) + "ms");
    });

TEST(Wait, TimedWaitIsReleasedBySignalFromAnotherThread) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([event] {
        // Gives up after 5 seconds and signals anyway, well within the main thread's 10, so a
        // waiter that is never counted does not leave the event unset.
        eventually([event] { return waitingThreadCount(event) == 1; });
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    setter.join();
    // The auto-reset signal went to the waiter.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(Wait, Failures) {
    // Manual reset and signalled, so it stays signalled through all the waits below.
    HANDLE good = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    const HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5555));
    for (HANDLE bad : {closed, bogus, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // One bad handle fails the wait even when another one is signalled.
        HANDLE pair[2] = {good, bad};
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }

    // One more than the limit, with the same handle repeated; the last wait takes exactly the
    // limit and answers the first index.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, good);
    struct {
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        DWORD error;
    } const cases[] = {
        {0, many.data(), FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, ERROR_INVALID_PARAMETER},
        {1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, many.data(), TRUE, ERROR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(good);
}

DWORD waitThenAnswer(void* parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 42;
}

TEST(Thread, HandleIsSignalledWhenTheThreadEndsWithItsExitCode) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, waitThenAnswer, go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Nothing has set go yet, so the thread cannot have ended and the short wait must time out.
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    // Waiting on the thread and an event together: the thread's end answers its index.
    HANDLE idle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE both[2] = {idle, thread};
    SetEvent(go);
    // idle is never set, so only the thread's end can satisfy this wait, and it answers index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetExitCodeThread(go, &code)); // an event is not a thread
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(idle);
    CloseHandle(go);
}

TEST(Thread, RunsOnAfterItsHandleIsClosed) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread reads this array from the test's stack, so the test must not return before done
    // is set.
    HANDLE pair[2] = {go, done};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* events = static_cast<HANDLE*>(p);
            WaitForSingleObject(events[0], INFINITE);
            SetEvent(events[1]);
            return 0;
        },
        pair, 0, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    CloseHandle(go);
    CloseHandle(done);
}

TEST(Thread, IdsAreDistinctAndKnownInsideTheThread) {
    struct Seen {
        std::atomic<DWORD> id{0};
    } seen;
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            static_cast<Seen*>(p)->id.store(GetCurrentThreadId());
            return 0;
        },
        &seen, 0, &id);
    // Waiting for the end comes first: it makes sure the stored id is there to compare.
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seen.id.load(), id);
    EXPECT_NE(GetCurrentThreadId(), 0u);
    EXPECT_NE(GetCurrentThreadId(), id);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    CloseHandle(thread);
}

TEST(Thread, RefusesWhatItCannotDo) {
    // A marker: a refused call must leave it untouched.
    DWORD id = 99;
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, &id), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, waitThenAnswer, nullptr, CREATE_SUSPENDED, &id), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(id, 99u);

    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return 3; }, nullptr, 0, nullptr);
    // Once the thread has ended its exit code is ready, so the null pointer is the one reason left
    // to fail.
    WaitForSingleObject(thread, 5000);
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(thread, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(thread);
}
// The process may end while the worker still runs (it is never terminated): nothing of the
// platform's threads, events or waits may break at exit.
TEST(ThreadDeathTest, ProcessEndsCleanlyWhileThreadsWaitAndSignal) {
    // This style runs the test binary afresh for the child instead of going on from a plain fork,
    // so it holds no threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit comes only once the first thread is counted as waiting, so the process ends with
    // one thread blocked for good and another creating, pulsing, waiting on and closing events.
    EXPECT_EXIT(
        {
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"ZazTestExitWhileWaiting");
            CreateThread(nullptr, 0, waitThenAnswer, event, 0, nullptr);
            CreateThread(
                nullptr, 0,
                [](void*) -> DWORD {
                    for (;;) {
                        HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"ZazTestExitChurn");
                        PulseEvent(e);
                        WaitForSingleObject(e, 1);
                        CloseHandle(e);
                    }
                },
                nullptr, 0, nullptr);
            while (waitingThreadCount(event) != 1) std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
