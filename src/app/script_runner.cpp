/*
 * Plays a checked script from inside the message loop. The loop calls scriptIdleHook when it is
 * idle, and runScriptTurn then carries out commands, posting input as window messages and
 * returning so that the loop can handle them before the next command. Commands that take time keep
 * their progress in the one global runner between calls. The run ends by posting WM_CLOSE, after
 * the last command, at quit or on a failure.
 */
#include "app/script_runner.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/state_report.h"
#include "app/window_proc.h"
#include "library/thumbnail_worker.h"
#include "platform/clock.h"
#include "platform/device_profile.h"
#include "platform/frontend/phone_turn.h"
#include "platform/htc_api.h"
#include "platform/phone_registry.h"
#include "platform/pim/contact_chooser.h"
#include "platform/screenshot.h"
#include "platform/window/message.h"

namespace {

constexpr int defaultTapMs = 150; // long enough to count as a tap on every screen
// Spacing of a drag's moves when the script gives no step count.
constexpr int dragStepMs = 15;
// Real time, unlike the waits on the virtual clock.
constexpr auto idleLimit = std::chrono::seconds(120);

struct Runner {
    std::vector<ScriptCommand> commands;
    size_t next = 0;
    int phase = 0;         // progress inside a command that takes several turns of the loop
    int64_t remaining = 0; // virtual or real milliseconds still to wait
    // End of a sleep, or the latest end of an idle, on the real clock.
    std::chrono::steady_clock::time_point realDeadline;
    bool finished = false;
    int status = 0;
};

Runner runner;

// Posting only queues the message; the window sees it once the hook has returned to the loop.
void post(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(mainWindow, message, wParam, lParam);
}

LPARAM point(int64_t x, int64_t y) {
    // Each coordinate keeps its low 16 bits, so a negative one stays in two's complement: -5
    // becomes 0xFFFB and does not spill into the other half.
    return MAKELPARAM(static_cast<uint64_t>(x) & 0xFFFF, static_cast<uint64_t>(y) & 0xFFFF);
}

// Ends the run: later commands are not carried out, and status 2 remains for scriptRunnerStatus.
void fail(const ScriptCommand& command, const std::string& what) {
    std::fprintf(stderr, "zaz: script line %d: %s\n", command.line, what.c_str());
    runner.status = 2;
    runner.finished = true;
    post(WM_CLOSE, 0, 0);
}

// The phase must return to 0, or the next command would begin in the middle. remaining needs no
// reset, as each command that waits sets it first.
void done() {
    ++runner.next;
    runner.phase = 0;
}

// Moves the virtual clock towards the end of a wait, stopping at each timer on the way so it
// fires at its own time. True when the wait is over.
bool waitVirtual(DWORD untilTimer) {
    // With 100 ms left and a timer due in 30, the clock moves 30, 70 remain and the result is
    // false. The caller then returns so the timer can fire, and the next turn goes on with the 70.
    int64_t step = runner.remaining;
    if (untilTimer != INFINITE && untilTimer < step) step = untilTimer;
    if (step > 0) advanceVirtualClock(static_cast<DWORD>(step));
    runner.remaining -= step;
    return runner.remaining <= 0;
}

// One turn: carries out commands until one needs the message loop to run.
void runScriptTurn(DWORD untilTimer) {
    // In the cases below, return gives the loop a turn, while continue goes straight to the next
    // command because nothing was posted that has to be handled first.
    while (!runner.finished) {
        if (runner.next >= runner.commands.size()) {
            runner.finished = true;
            post(WM_CLOSE, 0, 0);
            return;
        }
        const ScriptCommand& c = runner.commands[runner.next];
        const auto& a = c.args;
        switch (c.op) {
        case ScriptOp::Down:
            post(WM_LBUTTONDOWN, MK_LBUTTON, point(a[0], a[1]));
            done();
            return;
        case ScriptOp::Move:
            post(WM_MOUSEMOVE, MK_LBUTTON, point(a[0], a[1]));
            done();
            return;
        case ScriptOp::Up:
            post(WM_LBUTTONUP, 0, point(a[0], a[1]));
            done();
            return;
        case ScriptOp::Tap:
            // The press is posted in a turn of its own, so it is handled before the clock starts
            // to move.
            if (runner.phase == 0) {
                post(WM_LBUTTONDOWN, MK_LBUTTON, point(a[0], a[1]));
                runner.remaining = a.size() > 2 ? a[2] : defaultTapMs;
                runner.phase = 1;
                return;
            }
            if (runner.phase == 1) {
                if (!waitVirtual(untilTimer)) return;
                runner.phase = 2;
            }
            post(WM_LBUTTONUP, 0, point(a[0], a[1]));
            done();
            return;
        case ScriptOp::Drag: {
            // Down at the start, then evenly timed moves to the end, then up there.
            const int64_t ms = a[4];
            // A 300 ms drag gets 20 steps by default, and one shorter than 15 ms still gets 1,
            // which keeps the divisions below valid.
            const int64_t steps = a.size() > 5 ? a[5] : (ms / dragStepMs > 0 ? ms / dragStepMs : 1);
            if (runner.phase == 0) {
                post(WM_LBUTTONDOWN, MK_LBUTTON, point(a[0], a[1]));
                runner.phase = 1;
                runner.remaining = ms / steps;
                return;
            }
            // From here the phase is also the number of the next move, 1 to steps.
            if (runner.phase <= steps) {
                if (!waitVirtual(untilTimer)) return;
                int64_t k = runner.phase;
                // Multiplying before dividing makes the last move land exactly on the end: 10 to
                // 110 in 3 steps gives 43, 76 and 110.
                int64_t x = a[0] + (a[2] - a[0]) * k / steps;
                int64_t y = a[1] + (a[3] - a[1]) * k / steps;
                post(WM_MOUSEMOVE, MK_LBUTTON, point(x, y));
                ++runner.phase;
                // The difference of two running totals keeps rounding from adding up: 100 ms in 3
                // steps waits 33, 33 and 34.
                runner.remaining = k + 1 <= steps ? ms * (k + 1) / steps - ms * k / steps : 0;
                return;
            }
            post(WM_LBUTTONUP, 0, point(a[2], a[3]));
            done();
            return;
        }
        case ScriptOp::Key:
            // Both messages can go in one turn because the queue keeps their order. The 1 is the
            // repeat count.
            post(WM_KEYDOWN, static_cast<WPARAM>(a[0]), 1);
            post(WM_KEYUP, static_cast<WPARAM>(a[0]), 1);
            done();
            return;
        case ScriptOp::KeyDown:
            post(WM_KEYDOWN, static_cast<WPARAM>(a[0]), 1);
            done();
            return;
        case ScriptOp::KeyUp:
            post(WM_KEYUP, static_cast<WPARAM>(a[0]), 1);
            done();
            return;
        case ScriptOp::Wait:
            if (runner.phase == 0) {
                runner.remaining = a[0];
                runner.phase = 1;
            }
            if (!waitVirtual(untilTimer)) return;
            done();
            continue;
        case ScriptOp::Sleep: {
            // Real time, with the message loop running so other programs' messages arrive;
            // the virtual clock moves with it.
            auto now = std::chrono::steady_clock::now();
            if (runner.phase == 0) {
                runner.realDeadline = now + std::chrono::milliseconds(a[0]);
                runner.phase = 1;
            }
            if (now >= runner.realDeadline) {
                done();
                continue;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(runner.realDeadline - now);
            // Short slices bring the deadline and the next timer back into view often. The minimum
            // of 1 ms below covers a rest that rounds down to 0.
            DWORD slice = static_cast<DWORD>(left.count() < 10 ? left.count() : 10);
            if (untilTimer != INFINITE && untilTimer < slice) slice = untilTimer;
            waitForMessages(slice > 0 ? slice : 1);
            return;
        }
        case ScriptOp::Idle: {
            auto now = std::chrono::steady_clock::now();
            if (runner.phase == 0) {
                runner.realDeadline = now + idleLimit;
                runner.phase = 1;
            }
            // Polled about once a millisecond, with a return each time so the loop keeps handling
            // messages during the pass.
            if (!thumbnailPassBusy.load()) {
                done();
                continue;
            }
            if (now >= runner.realDeadline) {
                fail(c, "the thumbnail pass did not end within 120 seconds");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        case ScriptOp::Post:
            // The casts through 32 bits fix the widening: -1 as wParam becomes 0xFFFFFFFF, and
            // 0xFFFFFFFF as lParam becomes -1.
            post(static_cast<UINT>(a[0]), static_cast<WPARAM>(static_cast<uint32_t>(a[1])),
                 static_cast<LPARAM>(static_cast<int32_t>(a[2])));
            done();
            return;
        case ScriptOp::Rotate:
            turnPhoneTo(orientationHeldAt(static_cast<int>(a[0])));
            done();
            return;
        // A failure here only prints a message; the script goes on and the status stays as it was.
        case ScriptOp::Sensor:
            // The phone turned: its sensor writes the value, the notification reports it.
            if (!currentDeviceProfile().hasMotionSensor ||
                !writeSensorValue(static_cast<DWORD>(a[0])))
                std::fprintf(stderr, "zaz: script line %d: this phone has no motion sensor\n",
                             c.line);
            done();
            return;
        case ScriptOp::Wheel:
            navWheelStep(c.text == "cw");
            done();
            return;
        case ScriptOp::Choose:
            // The chooser runs inside a later tap; it takes this answer then.
            setPendingContactAnswer(c.text);
            done();
            continue;
        // Input posted by earlier commands has been handled by now, since the hook runs only when
        // the loop is idle.
        case ScriptOp::Shot:
            if (!writeScreenshotPng(c.text, holdOrientation())) {
                fail(c, "cannot write " + c.text);
                return;
            }
            done();
            continue;
        case ScriptOp::State:
            if (!writeStateReport(c.text)) {
                fail(c, "cannot write " + c.text);
                return;
            }
            done();
            continue;
        case ScriptOp::Quit:
            runner.finished = true;
            post(WM_CLOSE, 0, 0);
            return;
        }
    }
}

void scriptIdleHook(DWORD untilTimer) {
    // The hook stays installed after the end. A timer already due still moves the clock by 1 ms,
    // so time cannot stand still.
    if (runner.finished) {
        // Closing: time still moves for the program's last timers and animations.
        if (untilTimer != INFINITE) advanceVirtualClock(untilTimer > 0 ? untilTimer : 1);
        return;
    }
    runScriptTurn(untilTimer);
}

} // namespace

void startScriptRunner(std::vector<ScriptCommand> commands) {
    // A fresh Runner clears the position and status of an earlier run. It is filled before the
    // hook is installed, so the first idle call finds the commands.
    runner = Runner{};
    runner.commands = std::move(commands);
    setVirtualClock(true);
    setIdleHook(scriptIdleHook);
}

int scriptRunnerStatus() {
    return runner.status;
}
