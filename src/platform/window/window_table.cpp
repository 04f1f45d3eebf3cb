#include "platform/window/window_table.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/thread.h"

namespace {

std::atomic<uint32_t> processId{static_cast<uint32_t>(getpid())};
std::atomic<uintptr_t> nextIndex{1};
std::atomic<WakeHook> wakeHook{nullptr};

void afterFork();
[[maybe_unused]] const int forkHandlerSet = pthread_atfork(nullptr, nullptr, afterFork);

// The window table. Leaked, so that windows still named at exit can be found by the exit
// handler that removes their station entries.
std::mutex& tableLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
std::map<uintptr_t, std::shared_ptr<WindowRecord>>& table() {
    static auto* windows = new std::map<uintptr_t, std::shared_ptr<WindowRecord>>();
    return *windows;
}

bool isOwnNumber(uintptr_t number) {
    return windowOwnerPid(number) == processId.load();
}

// At exit, the station entries of the windows still open are removed, so other processes do
// not meet them. Only this process's own: a child of fork leaves its parent's alone.
void removeStationEntriesAtExit() {
    std::vector<StationBinding> bindings;
    {
        std::lock_guard<std::mutex> guard(tableLock());
        for (auto& [number, window] : table()) {
            if (isOwnNumber(number) && window->station.fd >= 0) {
                bindings.push_back(window->station);
                window->station = StationBinding();
            }
        }
    }
    for (StationBinding& binding : bindings) stationRelease(&binding);
}

struct QueueOwner {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueOwner() {
        if (!queue) return;
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->alive = false;
        // Whoever still waits for an answer from this thread gets 0.
        for (SentMessage* sent : queue->sent) sent->done = true;
        queue->sent.clear();
        queue->answered.notify_all();
    }
};
thread_local QueueOwner ownQueue;

void afterFork() {
    // A child of fork is another process: its windows are counted afresh, the windows it
    // inherited belong to its parent (they are not this process's), and its thread starts
    // with a queue of its own rather than a copy of its parent's.
    processId.store(static_cast<uint32_t>(getpid()));
    nextIndex.store(1);
    ownQueue.queue.reset();
}

} // namespace

ThreadQueue::ThreadQueue() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadQueue::~ThreadQueue() {
    if (wakeFd >= 0) close(wakeFd);
}

std::shared_ptr<ThreadQueue> currentQueue() {
    if (!ownQueue.queue) {
        ownQueue.queue = std::make_shared<ThreadQueue>();
        ownQueue.queue->threadId = GetCurrentThreadId();
    }
    return ownQueue.queue;
}

void wakeQueue(ThreadQueue& queue) {
    if (ownQueue.queue.get() == &queue) return;
    if (queue.wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(queue.wakeFd, &one, sizeof one);
    }
    WakeHook hook = wakeHook.load();
    if (hook != nullptr) hook();
}

bool postToQueue(ThreadQueue& queue, const MSG& message) {
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        if (!queue.alive) return false;
        queue.posted.push_back(message);
    }
    wakeQueue(queue);
    return true;
}

void setWakeHookForQueues(WakeHook hook) {
    wakeHook.store(hook);
}

uintptr_t newWindowNumber() {
    uintptr_t index = nextIndex.fetch_add(1);
    if (index > windowIndexMask) return 0;
    return (static_cast<uintptr_t>(processId.load()) << windowIndexBits) | index;
}

std::shared_ptr<WindowRecord> findLocalWindow(uintptr_t number) {
    if (!isOwnNumber(number)) return nullptr;
    std::lock_guard<std::mutex> guard(tableLock());
    auto it = table().find(number);
    return it == table().end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> findLocalWindow(HWND window) {
    return findLocalWindow(reinterpret_cast<uintptr_t>(window));
}

std::vector<std::shared_ptr<WindowRecord>> localWindows() {
    std::vector<std::shared_ptr<WindowRecord>> windows;
    std::lock_guard<std::mutex> guard(tableLock());
    for (auto& [number, window] : table()) {
        if (isOwnNumber(number)) windows.push_back(window);
    }
    return windows;
}

void addLocalWindow(const std::shared_ptr<WindowRecord>& window) {
    static const bool exitHandlerSet = std::atexit(removeStationEntriesAtExit) == 0;
    (void)exitHandlerSet;
    std::lock_guard<std::mutex> guard(tableLock());
    table()[window->number] = window;
}

void removeLocalWindow(uintptr_t number) {
    std::shared_ptr<WindowRecord> gone;
    std::lock_guard<std::mutex> guard(tableLock());
    auto it = table().find(number);
    if (it == table().end()) return;
    gone = std::move(it->second);
    table().erase(it);
}

void forgetWindowInQueue(ThreadQueue& queue, uintptr_t window) {
    std::lock_guard<std::mutex> guard(queue.lock);
    auto isTheWindow = [window](const MSG& m) {
        return reinterpret_cast<uintptr_t>(m.hwnd) == window;
    };
    queue.posted.erase(std::remove_if(queue.posted.begin(), queue.posted.end(), isTheWindow),
                       queue.posted.end());
    std::erase(queue.paintPending, window);
    std::erase_if(queue.timers, [window](const WindowTimer& t) { return t.window == window; });
}

void requestPaint(const WindowRecord& window) {
    ThreadQueue& queue = *window.queue;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        auto& pending = queue.paintPending;
        if (std::find(pending.begin(), pending.end(), window.number) != pending.end()) return;
        pending.push_back(window.number);
    }
    wakeQueue(queue);
}

void validateWindow(const WindowRecord& window) {
    std::lock_guard<std::mutex> guard(window.queue->lock);
    std::erase(window.queue->paintPending, window.number);
}

uint32_t currentProcessId() {
    return processId.load();
}
