#include "library/thumbnail_worker.h"

#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/event.h"
#include "platform/wait.h"

std::atomic<uint8_t> thumbnailPassBusy{0};
std::atomic<uint8_t> thumbnailPassAbort{0};
std::atomic<uint8_t> thumbnailPassDeferred{0};
HANDLE threadStartEvent = nullptr;
HANDLE threadStopEvent = nullptr;

namespace {

// A pass asked for and not yet begun. The start event is set rather than pulsed, and the worker
// looks at this flag after it resets the event, so a request can never fall between the end of
// one pass and the next wait.
std::atomic<bool> passRequested{false};

// Set while no pass runs; abortThumbnailPass waits on it.
HANDLE passIdle() {
    static HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return idle;
}

void runPass() {
    thumbnailPassBusy.store(1);
    EventModify(passIdle(), EVENT_RESET);
    thumbnailPassAbort.store(0);
    thumbnailPassBusy.store(0);
    EventModify(passIdle(), EVENT_SET);
}

} // namespace

DWORD thumbnailWorker(void* eventPair) {
    const HANDLE* events = static_cast<const HANDLE*>(eventPair);
    passIdle();
    for (;;) {
        EventModify(events[0], EVENT_RESET);
        if (passRequested.exchange(false)) {
            runPass();
            continue;
        }
        DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            passRequested.store(false);
            runPass();
        } else if (woken == WAIT_OBJECT_0 + 1) {
            return 0;
        } else if (woken == WAIT_FAILED) {
            if (debugOn) logMessage(u"Error: DrawThumbnailEvent");
            return 0;
        }
    }
}

void startThumbnailPass() {
    passRequested.store(true);
    EventModify(threadStartEvent, EVENT_SET);
}

void abortThumbnailPass() {
    if (!thumbnailPassBusy.load()) return;
    thumbnailPassAbort.store(1);
    // The worker looks at the flag between pictures; its pass ends within one picture.
    WaitForSingleObject(passIdle(), INFINITE);
}
