#include "platform/wait.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/error.h"

// One thread in a wait. It is linked into the waiter list of each object it waits on; the
// first signal that reaches it sets `released` to the index of that object, and every later
// signal passes it by. The thread unlinks itself when the wait ends, so nothing here outlives
// the wait's own frame.
namespace {
constexpr DWORD notReleased = 0xFFFFFFFFu;

struct Waiter {
    std::condition_variable wake;
    DWORD released = notReleased;
};
} // namespace

struct WaitLink {
    Waiter* waiter = nullptr;
    DWORD index = 0;
    WaitLink* previous = nullptr;
    WaitLink* next = nullptr;
};

namespace {
// Leaked so that a thread still waiting while the process ends never meets a destroyed lock.
std::mutex& waitLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

void linkWaiter(WaitableObject& object, WaitLink& link) {
    link.previous = object.lastWaiter;
    link.next = nullptr;
    if (object.lastWaiter != nullptr) {
        object.lastWaiter->next = &link;
    } else {
        object.firstWaiter = &link;
    }
    object.lastWaiter = &link;
}

void unlinkWaiter(WaitableObject& object, WaitLink& link) {
    if (link.previous != nullptr) {
        link.previous->next = link.next;
    } else {
        object.firstWaiter = link.next;
    }
    if (link.next != nullptr) {
        link.next->previous = link.previous;
    } else {
        object.lastWaiter = link.previous;
    }
    link.previous = link.next = nullptr;
}

// Releases the waiters of the object that no other object has released yet: all of them, or
// only the first when one is enough. Answers how many were released.
int releaseWaiters(WaitableObject& object, bool onlyOne) {
    int count = 0;
    for (WaitLink* link = object.firstWaiter; link != nullptr; link = link->next) {
        Waiter& waiter = *link->waiter;
        if (waiter.released != notReleased) continue;
        waiter.released = link->index;
        waiter.wake.notify_one();
        ++count;
        if (onlyOne) break;
    }
    return count;
}
} // namespace

void setWaitable(WaitableObject& object) {
    std::lock_guard<std::mutex> lock(waitLock());
    if (object.autoReset) {
        // A waiter takes the signal at once; without one the object keeps it.
        object.signalled = releaseWaiters(object, true) == 0;
    } else {
        object.signalled = true;
        releaseWaiters(object, false);
    }
}

void resetWaitable(WaitableObject& object) {
    std::lock_guard<std::mutex> lock(waitLock());
    object.signalled = false;
}

void pulseWaitable(WaitableObject& object) {
    std::lock_guard<std::mutex> lock(waitLock());
    releaseWaiters(object, object.autoReset);
    object.signalled = false;
}

bool waitableIsSignalled(WaitableObject& object) {
    std::lock_guard<std::mutex> lock(waitLock());
    return object.signalled;
}

int waitingThreadCount(HANDLE handle) {
    std::shared_ptr<WaitableObject> object = lookupHandleAs<WaitableObject>(handle);
    if (!object) return -1;
    std::lock_guard<std::mutex> lock(waitLock());
    int count = 0;
    for (WaitLink* link = object->firstWaiter; link != nullptr; link = link->next) {
        if (link->waiter->released == notReleased) ++count;
    }
    return count;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (waitAll) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    // The objects are held for the whole wait, so closing a handle meanwhile ends nothing
    // under us. Everything lives in this frame: a wait allocates nothing.
    std::array<std::shared_ptr<WaitableObject>, MAXIMUM_WAIT_OBJECTS> objects;
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = lookupHandleAs<WaitableObject>(handles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    Waiter waiter;
    std::array<WaitLink, MAXIMUM_WAIT_OBJECTS> links;
    {
        std::unique_lock<std::mutex> lock(waitLock());
        for (DWORD i = 0; i < count; ++i) {
            WaitableObject& object = *objects[i];
            if (object.signalled) {
                if (object.autoReset) object.signalled = false;
                return WAIT_OBJECT_0 + i;
            }
        }
        if (milliseconds != 0) {
            for (DWORD i = 0; i < count; ++i) {
                links[i].waiter = &waiter;
                links[i].index = i;
                linkWaiter(*objects[i], links[i]);
            }
            auto released = [&waiter] { return waiter.released != notReleased; };
            if (milliseconds == INFINITE) {
                waiter.wake.wait(lock, released);
            } else {
                waiter.wake.wait_until(lock, start + std::chrono::milliseconds(milliseconds),
                                       released);
            }
            for (DWORD i = 0; i < count; ++i) unlinkWaiter(*objects[i], links[i]);
            if (released()) return WAIT_OBJECT_0 + waiter.released;
        }
    }
    // Timed out. On the virtual clock the time waited is the whole timeout, as for a Sleep.
    if (clockIsVirtual()) advanceVirtualClock(milliseconds);
    return WAIT_TIMEOUT;
}
