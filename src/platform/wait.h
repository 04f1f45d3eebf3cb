// Waiting for kernel objects: events and threads. A wait ends when one of its objects is
// signalled or when its timeout runs out; on the virtual clock a wait that times out moves
// the clock by its timeout, as a Sleep of that length would.
#pragma once

#include "platform/handle_table.h"
#include "platform/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when the object is (or becomes) signalled within milliseconds (0: just look,
// INFINITE: no limit), WAIT_TIMEOUT otherwise, WAIT_FAILED with ERROR_INVALID_HANDLE when the
// handle is not an open event or thread.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits until any one of count objects is signalled and answers WAIT_OBJECT_0 + its index
// (the lowest index among those already signalled when the wait starts). WAIT_FAILED with
// ERROR_INVALID_PARAMETER for 0 or more than MAXIMUM_WAIT_OBJECTS handles, with
// ERROR_NOT_SUPPORTED for waitAll, with ERROR_INVALID_HANDLE for a handle that is not open.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// The platform's own waitable objects derive from this. Every waitable object's state is
// guarded by one lock inside wait.cpp, so a wait on several objects sees them all at one
// moment and no signal can slip in between looking at an object and starting to wait on it.
struct WaitLink;
struct WaitableObject : KernelObject {
    WaitableObject(bool autoResetObject, bool initiallySignalled)
        : autoReset(autoResetObject), signalled(initiallySignalled) {}

    // The rest is touched only by wait.cpp, under its lock.
    const bool autoReset; // a released waiter resets the object
    bool signalled;
    WaitLink* firstWaiter = nullptr; // threads waiting now, in the order they started
    WaitLink* lastWaiter = nullptr;
};

// Signals the object: a manual-reset object stays signalled and releases every waiter; an
// auto-reset object releases its first waiter, or stays signalled until a wait takes it.
void setWaitable(WaitableObject& object);
void resetWaitable(WaitableObject& object);
// Releases the threads waiting at this moment (auto-reset: the first of them only) and
// leaves the object reset. With no waiter nothing happens: the pulse is lost.
void pulseWaitable(WaitableObject& object);
bool waitableIsSignalled(WaitableObject& object);

// How many threads wait on the object now; -1 when the handle is not an open event or
// thread. Lets a caller (a test) know that a thread has really started waiting.
int waitingThreadCount(HANDLE handle);
