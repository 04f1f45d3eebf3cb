/*
 * Moves messages from senders to window procedures through one queue per thread. Posts go straight
 * into the target's queue, sends from other threads wait there as pointers to the sender's record,
 * and other processes' records arrive through the station's sockets. Taking a message first serves
 * sends, station records and pump checks without the queue's lock, then picks a message under it.
 * Quit, paint and timer messages are not stored as messages but made at that moment from flags, a
 * pending list and due times. When nothing fits, GetMessageW works out how long it may wait and
 * calls the idle hook or polls.
 */
#include "platform/window/message.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"
#include "platform/window/window_table.h"

namespace {

std::atomic<IdleHook> idleHook{nullptr};

constexpr size_t maxPumpChecks = 8;
constexpr DWORD pumpCheckIntervalMs = 50;
// Without an eventfd no other thread can end the poll, so the queue is looked at again this often.
constexpr DWORD noWakeFdIntervalMs = 10;
// Filled from the front and never cleared, so the first pumpCheckCount slots can be read without
// the lock.
std::array<std::atomic<PumpCheck>, maxPumpChecks> pumpChecks{};
std::atomic<size_t> pumpCheckCount{0};
std::mutex pumpCheckLock; // held while one is added

// Shared by all threads, and starts at 1 because 0 is SetTimer's answer for failure.
std::atomic<UINT_PTR> nextThreadTimerId{1};

// As constructed it lets everything through; messagesPending relies on that.
struct Filter {
    uintptr_t window = 0;
    bool threadOnly = false; // (HWND)-1: only messages posted to no window
    UINT low = 0;
    UINT high = 0;
    bool everyMessage = true;

    bool takesMessage(UINT message) const {
        return everyMessage || (low <= message && message <= high);
    }
    bool takesWindow(uintptr_t w) const {
        if (threadOnly) return w == 0;
        return window == 0 || w == window;
    }
    bool takes(const MSG& m) const {
        return takesMessage(m.message) && takesWindow(reinterpret_cast<uintptr_t>(m.hwnd));
    }
};

// False (ERROR_INVALID_WINDOW_HANDLE) for a window that is not one of this process.
bool makeFilter(HWND window, UINT low, UINT high, Filter* filter) {
    filter->low = low;
    filter->high = high;
    // Without this flag a range of 0 to 0 would match WM_NULL alone.
    filter->everyMessage = low == 0 && high == 0;
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        filter->threadOnly = true;
    } else if (window != nullptr) {
        if (!findLocalWindow(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        filter->window = reinterpret_cast<uintptr_t>(window);
    }
    return true;
}

// Signed distance from now to a tick count, right across the count's wrap-around.
int32_t ticksUntil(DWORD due, DWORD now) {
    return static_cast<int32_t>(due - now);
}

void runPumpChecks() {
    size_t count = pumpCheckCount.load();
    for (size_t i = 0; i < count; ++i) {
        PumpCheck check = pumpChecks[i].load();
        if (check != nullptr) check();
    }
}

// Runs the window procedures for messages other threads sent to this one.
void handleSentMessages(ThreadQueue& queue) {
    for (;;) {
        SentMessage* sent;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.sent.empty()) return;
            sent = queue.sent.front();
            queue.sent.pop_front();
        }
        LRESULT result = 0;
        if (auto window = findLocalWindow(sent->window)) {
            result = window->procedure(window->handle(), sent->message, sent->wParam, sent->lParam);
        }
        {
            // The record lives on the sender's stack. Once done is set and the lock released, the
            // sender may return, so sent must not be touched after this block.
            std::lock_guard<std::mutex> guard(queue.lock);
            sent->result = result;
            sent->done = true;
        }
        queue.answered.notify_all();
    }
}

// The shared pointers keep the records alive while the callers loop over them, even if a window is
// destroyed meanwhile.
std::vector<std::shared_ptr<WindowRecord>> stationWindowsOf(const ThreadQueue& queue) {
    std::vector<std::shared_ptr<WindowRecord>> windows = localWindows();
    std::erase_if(windows, [&queue](const std::shared_ptr<WindowRecord>& w) {
        return w->queue.get() != &queue || w->station.fd < 0;
    });
    return windows;
}

// Queues what other processes sent to this thread's windows, and carries out their requests.
void takeStationRecords(ThreadQueue& queue) {
    for (const auto& window : stationWindowsOf(queue)) {
        StationRecord record;
        // Empties the socket completely; the descriptor is tested again each round because the
        // requests below act on the window itself.
        while (window->station.fd >= 0 && stationReceive(window->station.fd, &record)) {
            switch (record.kind) {
            case StationRecordKind::Post: {
                // The time is that of arrival here, not of sending, because the record's own
                // fields carry none that is used.
                MSG message{window->handle(),
                            record.message,
                            static_cast<WPARAM>(record.wParam),
                            static_cast<LPARAM>(record.lParam),
                            GetTickCount(),
                            {0, 0}};
                postToQueue(queue, message);
                break;
            }
            case StationRecordKind::Show:
                ShowWindow(window->handle(), static_cast<int>(record.wParam));
                break;
            case StationRecordKind::Foreground:
                SetForegroundWindow(window->handle());
                break;
            }
        }
    }
}

// Under the queue's lock: the due timer that goes first, or null.
WindowTimer* firstDueTimer(ThreadQueue& queue, const Filter& filter, DWORD now) {
    WindowTimer* first = nullptr;
    for (WindowTimer& timer : queue.timers) {
        if (!filter.takesWindow(timer.window) || ticksUntil(timer.due, now) > 0) continue;
        if (first == nullptr) {
            first = &timer;
            continue;
        }
        int32_t a = ticksUntil(timer.due, now), b = ticksUntil(first->due, now);
        if (a < b || (a == b && timer.order < first->order)) first = &timer;
    }
    return first;
}

// Ignores the filter on purpose, since any waiting message holds back timers. Sent messages are
// not counted; callers that care test them separately.
bool queueHoldsMessages(const ThreadQueue& queue) {
    return !queue.posted.empty() || queue.quitPosted || !queue.paintPending.empty();
}

// The one place where messages are picked, for both waiting and peeking. On false, out is left as
// it was.
bool retrieve(ThreadQueue& queue, const Filter& filter, bool remove, MSG* out) {
    // These three must run before the lock is taken: they lock the queue themselves or run code
    // that may post to it, and a std::mutex cannot be locked twice by one thread.
    handleSentMessages(queue);
    takeStationRecords(queue);
    runPumpChecks();

    std::lock_guard<std::mutex> guard(queue.lock);
    DWORD now = GetTickCount();
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!filter.takes(*it)) continue;
        *out = *it;
        if (remove) queue.posted.erase(it);
        return true;
    }
    if (queue.quitPosted && filter.takesMessage(WM_QUIT)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, now, {0, 0}};
        // Until it is removed here the flag stays set, so a peek with PM_NOREMOVE finds the same
        // WM_QUIT again.
        if (remove) queue.quitPosted = false;
        return true;
    }
    if (filter.takesMessage(WM_PAINT)) {
        for (auto it = queue.paintPending.begin(); it != queue.paintPending.end(); ++it) {
            if (!filter.takesWindow(*it)) continue;
            *out = MSG{reinterpret_cast<HWND>(*it), WM_PAINT, 0, 0, now, {0, 0}};
            if (remove) queue.paintPending.erase(it);
            return true;
        }
    }
    // Timers only speak when nothing else is waiting.
    if (queueHoldsMessages(queue) || !filter.takesMessage(WM_TIMER)) return false;
    WindowTimer* timer = firstDueTimer(queue, filter, now);
    if (timer == nullptr) return false;
    *out = MSG{reinterpret_cast<HWND>(timer->window), WM_TIMER, timer->id, 0, now, {0, 0}};
    // Counted from now, not from the old due time, so missed periods are not made up: a 100 ms
    // timer due at 1000 but taken at 1250 is next due at 1350.
    if (remove) timer->due = now + timer->period;
    return true;
}

// How long a GetMessageW with this filter may wait: 0 when something is there after all,
// the time until its next timer, or INFINITE.
DWORD waitTime(ThreadQueue& queue, const Filter& filter) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.sent.empty()) return 0;
    if (std::any_of(queue.posted.begin(), queue.posted.end(),
                    [&filter](const MSG& m) { return filter.takes(m); })) {
        return 0;
    }
    // Messages the filter leaves in the queue keep its timers from speaking.
    if (queueHoldsMessages(queue) || !filter.takesMessage(WM_TIMER)) return INFINITE;
    DWORD now = GetTickCount();
    DWORD wait = INFINITE;
    for (const WindowTimer& timer : queue.timers) {
        if (!filter.takesWindow(timer.window)) continue;
        int32_t left = ticksUntil(timer.due, now);
        // An overdue timer has a negative distance, which would turn into a huge wait if cast
        // directly, so it counts as 0.
        wait = std::min(wait, left <= 0 ? 0u : static_cast<DWORD>(left));
    }
    return wait;
}

// Waits for the other threads and processes: the queue's eventfd and the sockets of its
// windows in the station.
bool waitOnQueue(ThreadQueue& queue, DWORD ms) {
    std::vector<pollfd> watched;
    if (queue.wakeFd >= 0) watched.push_back({queue.wakeFd, POLLIN, 0});
    for (const auto& window : stationWindowsOf(queue))
        watched.push_back({window->station.fd, POLLIN, 0});
    DWORD limit = ms;
    if (pumpCheckCount.load() != 0) limit = std::min(limit, pumpCheckIntervalMs);
    if (queue.wakeFd < 0) limit = std::min(limit, noWakeFdIntervalMs);
    // poll takes a signed int in which -1 means no limit, so larger finite waits are cut to
    // INT_MAX instead of turning negative.
    int timeout = limit == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(limit, INT_MAX));
    int ready = poll(watched.data(), watched.size(), timeout);
    if (ready == 0) {
        // Adds the time this poll was given, not ms, so a shortened wait moves the clock only by
        // its own length.
        if (clockIsVirtual() && timeout > 0) advanceVirtualClock(static_cast<DWORD>(timeout));
        return false;
    }
    if (queue.wakeFd >= 0) {
        // Left unread, the eventfd would stay readable and make each later poll return at once.
        // The station's sockets are not read here; takeStationRecords empties them on the next
        // look.
        uint64_t count;
        [[maybe_unused]] ssize_t got = read(queue.wakeFd, &count, sizeof count);
    }
    return true; // something arrived, or a signal came: look again
}

// On the window's own thread this is a plain call. Otherwise a record is queued for the owner, and
// this thread waits until handleSentMessages there fills in the result.
LRESULT sendToLocalWindow(const WindowRecord& window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> own = currentQueue();
    if (window.queue == own) return window.procedure(window.handle(), message, wParam, lParam);
    ThreadQueue& target = *window.queue;
    // The queue gets only a pointer to this local, so the function must not return between queuing
    // it and seeing done.
    SentMessage sent;
    sent.window = window.number;
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    {
        std::lock_guard<std::mutex> guard(target.lock);
        // A queue that is no longer alive would never answer, so the send gives up with 0 before
        // queuing.
        if (!target.alive) return 0;
        target.sent.push_back(&sent);
    }
    wakeQueue(target);
    for (;;) {
        {
            // Waits in slices of 10 ms, letting go of the target's lock after each, so that this
            // thread's own queue gets its turn.
            std::unique_lock<std::mutex> guard(target.lock);
            if (target.answered.wait_for(guard, std::chrono::milliseconds(10),
                                         [&sent] { return sent.done; })) {
                return sent.result;
            }
        }
        // Meanwhile, messages sent to this thread are handled, so two threads sending to
        // each other do not wait for ever.
        handleSentMessages(*own);
    }
}

bool postRemote(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    uintptr_t number = reinterpret_cast<uintptr_t>(window);
    // A number owned by this process reaches this point only after the local lookup failed, so the
    // window no longer exists and there is nobody to send to.
    if (!isWindowNumber(number) || windowOwnerPid(number) == currentProcessId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    StationRecord record;
    record.message = message;
    record.senderPid = currentProcessId();
    record.wParam = wParam;
    // Carried as unsigned bits and cast back by takeStationRecords, so a negative lParam arrives
    // unchanged.
    record.lParam = static_cast<uint64_t>(lParam);
    return stationSend(number, record);
}

} // namespace

BOOL GetMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage) {
    Filter filter;
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!makeFilter(window, minMessage, maxMessage, &filter)) return -1;
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    for (;;) {
        // WM_QUIT is the only message answered with 0, which ends the usual loop; the error answer
        // -1 is not zero, so callers must test for it.
        if (retrieve(*queue, filter, true, message)) return message->message == WM_QUIT ? 0 : 1;
        DWORD wait = waitTime(*queue, filter);
        if (wait == 0) continue;
        IdleHook hook = idleHook.load();
        if (hook != nullptr) {
            // Called with no queue lock held, so the hook may post messages or set timers. It is
            // loaded anew each round and can be replaced between waits.
            hook(wait);
        } else {
            waitOnQueue(*queue, wait);
        }
    }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage, UINT flags) {
    Filter filter;
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!makeFilter(window, minMessage, maxMessage, &filter)) return FALSE;
    // Even with PM_NOREMOVE this runs procedures for sent messages, takes in station records and
    // runs the pump checks; the flag only decides whether the message found stays queued.
    return retrieve(*currentQueue(), filter, (flags & PM_REMOVE) != 0, message) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) return 0;
    // Holding the shared pointer keeps the record valid through the call even if the procedure
    // destroys its own window.
    std::shared_ptr<WindowRecord> window = findLocalWindow(message->hwnd);
    if (!window) return 0;
    return window->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG queued{window, message, wParam, lParam, GetTickCount(), {0, 0}};
    if (window == HWND_BROADCAST) {
        for (const auto& record : localWindows()) {
            // Child windows and those being destroyed are left out. A queue that refuses the
            // message is passed over, and the broadcast still answers TRUE.
            if (!record->topLevel() || record->destroying.load()) continue;
            queued.hwnd = record->handle();
            postToQueue(*record->queue, queued);
        }
        stationBroadcast(message, wParam, lParam);
        return TRUE;
    }
    if (window == nullptr) return postToQueue(*currentQueue(), queued) ? TRUE : FALSE;
    if (std::shared_ptr<WindowRecord> record = findLocalWindow(window)) {
        if (postToQueue(*record->queue, queued)) return TRUE;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return postRemote(window, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        for (const auto& record : localWindows()) {
            // Tested when each window's turn comes, as a procedure run for an earlier window may
            // have started destroying this one.
            if (record->topLevel() && !record->destroying.load())
                sendToLocalWindow(*record, message, wParam, lParam);
        }
        stationBroadcast(message, wParam, lParam);
        return 0;
    }
    if (std::shared_ptr<WindowRecord> record = findLocalWindow(window))
        return sendToLocalWindow(*record, message, wParam, lParam);
    // The result is dropped, so a failed post also answers 0 and shows only in the last error.
    postRemote(window, message, wParam, lParam);
    return 0;
}

void PostQuitMessage(int exitCode) {
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    // A flag rather than a queued message: a second call before it is taken just replaces the exit
    // code. No wake is needed, because the queue is the caller's own.
    queue->quitPosted = true;
    queue->quitCode = exitCode;
}

namespace {

// The queue that holds the timers of window (0: the calling thread's own), and the owner
// number they are kept under; false for a window that is not this process's.
bool timerQueueOf(HWND window, std::shared_ptr<ThreadQueue>* queue, uintptr_t* owner) {
    if (window == nullptr) {
        *queue = currentQueue();
        *owner = 0;
        return true;
    }
    std::shared_ptr<WindowRecord> record = findLocalWindow(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *queue = record->queue;
    *owner = record->number;
    return true;
}

} // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC procedure) {
    if (procedure != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::shared_ptr<ThreadQueue> queue;
    uintptr_t owner = 0;
    if (!timerQueueOf(window, &queue, &owner)) return 0;
    // A longer period would give a distance of 2^31 or more, which ticksUntil reads as negative,
    // making the timer due at once.
    UINT period = std::min(periodMs, USER_TIMER_MAXIMUM);
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        // A thread's timer keeps its id when it is set again, else it gets a new one.
        bool known = std::any_of(queue->timers.begin(), queue->timers.end(),
                                 [&](const WindowTimer& t) { return t.window == 0 && t.id == id; });
        // For example, id 7 with no window and no such timer gets the next number from the
        // counter, not 7; the caller must keep the answer to stop the timer.
        if (window == nullptr && (id == 0 || !known)) id = nextThreadTimerId.fetch_add(1);
        DWORD due = GetTickCount() + period;
        // Renewed on a restart too, so a restarted timer goes behind others with the same due
        // time.
        uint64_t order = queue->nextTimerOrder++;
        auto it =
            std::find_if(queue->timers.begin(), queue->timers.end(),
                         [&](const WindowTimer& t) { return t.window == owner && t.id == id; });
        if (it != queue->timers.end()) {
            it->period = period;
            it->due = due;
            it->order = order;
        } else {
            queue->timers.push_back({owner, id, period, due, order});
        }
    }
    // The owner may be waiting on a time worked out before this change, say 5000 ms when the new
    // timer is due in 100, and has to work it out again.
    wakeQueue(*queue);
    // The timer itself stays stored under 0: WM_TIMER carries 0, and KillTimer finds it by 0.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> queue;
    uintptr_t owner = 0;
    if (!timerQueueOf(window, &queue, &owner)) return FALSE;
    std::lock_guard<std::mutex> guard(queue->lock);
    // No WM_TIMER of this timer can be left over, since retrieve makes them from this list and
    // never queues them.
    size_t removed = std::erase_if(
        queue->timers, [&](const WindowTimer& t) { return t.window == owner && t.id == id; });
    if (removed == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void setIdleHook(IdleHook hook) {
    idleHook.store(hook);
}

void setWakeHook(WakeHook hook) {
    setWakeHookForQueues(hook);
}

bool addPumpCheck(PumpCheck check) {
    std::lock_guard<std::mutex> guard(pumpCheckLock);
    size_t count = pumpCheckCount.load();
    if (check == nullptr || count == maxPumpChecks) return false;
    // The slot is filled before the count grows, so runPumpChecks, which takes no lock, never
    // reaches a slot not yet written. The same check added twice runs twice.
    pumpChecks[count].store(check);
    pumpCheckCount.store(count + 1);
    return true;
}

// Reports sent messages without running their procedures, unlike retrieve; they stay queued until
// the thread next takes messages or itself waits on a send to another thread.
bool messagesPending() {
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    takeStationRecords(*queue);
    runPumpChecks();
    std::lock_guard<std::mutex> guard(queue->lock);
    if (!queue->sent.empty() || queueHoldsMessages(*queue)) return true;
    return firstDueTimer(*queue, Filter(), GetTickCount()) != nullptr;
}

// Looks at timers alone: unlike waitTime it applies no filter and does not answer INFINITE when
// queued messages hold the timers back.
DWORD msUntilNextTimer() {
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    DWORD now = GetTickCount();
    DWORD wait = INFINITE;
    for (const WindowTimer& timer : queue->timers) {
        int32_t left = ticksUntil(timer.due, now);
        wait = std::min(wait, left <= 0 ? 0u : static_cast<DWORD>(left));
    }
    return wait;
}

bool waitForMessages(DWORD ms) {
    return waitOnQueue(*currentQueue(), ms);
}
