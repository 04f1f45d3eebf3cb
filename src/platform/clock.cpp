#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

// The clock is read by the main thread and the worker at once, so all of its state is atomic
// (and trivially destroyed, so a thread still running at exit can read it).
namespace {
// Both clocks start here: far from 0, so that differences taken across the start never meet a
// tick count of 0, and 49.7 days of wrap-around are still ahead.
constexpr DWORD tickStart = 0x7FFF0000u;

std::atomic<bool> virtualMode{false};
std::atomic<DWORD> virtualTicks{tickStart};
std::atomic<SleepHook> sleepHook{nullptr};

std::chrono::steady_clock::time_point realStart() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}
// The real clock counts from the program's start, not from the first call.
[[maybe_unused]] const auto realStartTaken = realStart();
} // namespace

DWORD GetTickCount() {
    if (virtualMode.load()) return virtualTicks.load();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - realStart());
    // Unsigned arithmetic: the count wraps as the system's does.
    return tickStart + static_cast<DWORD>(elapsed.count());
}

void Sleep(DWORD ms) {
    if (virtualMode.load()) {
        virtualTicks.fetch_add(ms);
        // No real time passes, but other threads get their turn, as after a short sleep.
        std::this_thread::yield();
    } else if (ms == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // The hook runs on whichever thread slept.
    SleepHook hook = sleepHook.load();
    if (hook != nullptr) hook(ms);
}

void setVirtualClock(bool on) {
    if (!on) {
        virtualMode.store(false);
        return;
    }
    // Every switch to the virtual clock starts it at the same tick count, so every run of a
    // script sees the same times.
    if (!virtualMode.load()) {
        virtualTicks.store(tickStart);
        virtualMode.store(true);
    }
}

bool clockIsVirtual() {
    return virtualMode.load();
}

void advanceVirtualClock(DWORD ms) {
    if (virtualMode.load()) virtualTicks.fetch_add(ms);
}

void setSleepHook(SleepHook hook) {
    sleepHook.store(hook);
}
