// The windows of this process and the message queues of its threads: what the window and
// message functions share. Used only inside the platform's window service.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"

// A message sent from another thread, waiting to be handled on the window's own thread.
struct SentMessage {
    uintptr_t window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false; // under the queue's lock
};

struct WindowTimer {
    uintptr_t window = 0; // 0: a timer of the thread
    UINT_PTR id = 0;
    UINT period = 0;
    DWORD due = 0;      // GetTickCount when it is due
    uint64_t order = 0; // among timers due at the same moment, the one set first goes first
};

struct ThreadQueue {
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD threadId = 0;
    int wakeFd = -1; // an eventfd written when another thread adds to the queue; -1: none

    std::mutex lock;
    std::condition_variable answered; // a sent message was handled
    // The rest under lock.
    bool alive = true; // false once the thread has ended
    std::deque<MSG> posted;
    std::deque<SentMessage*> sent;
    std::vector<uintptr_t> paintPending; // windows, in the order they were invalidated
    std::vector<WindowTimer> timers;
    uint64_t nextTimerOrder = 0;
    bool quitPosted = false;
    int quitCode = 0;
};

struct WindowRecord {
    uintptr_t number = 0;
    std::u16string className;
    std::u16string title;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    uintptr_t parent = 0;
    RECT area{};
    std::shared_ptr<ThreadQueue> queue; // of the thread that created it
    std::atomic<bool> visible{false};
    std::atomic<bool> minimized{false};
    std::atomic<bool> destroying{false};
    StationBinding station; // set before the window is entered, released after it left

    bool topLevel() const { return parent == 0; }
    HWND handle() const { return reinterpret_cast<HWND>(number); }
};

// The calling thread's queue, made on first use; it ends with the thread.
std::shared_ptr<ThreadQueue> currentQueue();
// Wakes the queue's thread when it waits (its eventfd, and the wake hook for a front end);
// does nothing when the calling thread is the queue's own.
void wakeQueue(ThreadQueue& queue);
// Queues a posted message; false when the queue's thread has ended.
bool postToQueue(ThreadQueue& queue, const MSG& message);
void setWakeHookForQueues(WakeHook hook);

// A new window number of this process; 0 when the process has used them all.
uintptr_t newWindowNumber();
// The live window of this process a handle names, or null.
std::shared_ptr<WindowRecord> findLocalWindow(HWND window);
std::shared_ptr<WindowRecord> findLocalWindow(uintptr_t number);
// Every window of this process, oldest first.
std::vector<std::shared_ptr<WindowRecord>> localWindows();
void addLocalWindow(const std::shared_ptr<WindowRecord>& window);
void removeLocalWindow(uintptr_t number);

// Drops what the window has in its queue: posted messages, paint requests, timers.
void forgetWindowInQueue(ThreadQueue& queue, uintptr_t window);
// Marks the window for one WM_PAINT, or takes the mark away.
void requestPaint(const WindowRecord& window);
void validateWindow(const WindowRecord& window);

// This process's id, also right in a child made by fork.
uint32_t currentProcessId();
