#include "platform/thread.h"

#include <atomic>
#include <exception>
#include <thread>

#include "platform/error.h"
#include "platform/handle_table.h"
#include "platform/wait.h"

namespace {
// A thread's handle object: manual reset, signalled once the thread's function has returned.
// The thread itself holds the object, so it lives on after every handle is closed.
struct ThreadObject : WaitableObject {
    ThreadObject() : WaitableObject(false, false) {}
    DWORD id = 0;
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

// Ids are handed out in order, never reused. Plain atomics: nothing to destroy at exit.
std::atomic<DWORD> nextThreadId{0x100};
thread_local DWORD currentThreadId = 0;

DWORD newThreadId() {
    DWORD id;
    do {
        id = nextThreadId.fetch_add(4);
    } while (id == 0);
    return id;
}
} // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::shared_ptr<ThreadObject> object;
    HANDLE handle = nullptr;
    try {
        object = std::make_shared<ThreadObject>();
        object->id = newThreadId();
        handle = registerHandle(object);
        // Detached: the process may end while the thread runs, as on the phone.
        std::thread([object, start, parameter] {
            currentThreadId = object->id;
            DWORD code = start(parameter);
            object->exitCode.store(code);
            setWaitable(*object);
        }).detach();
    } catch (const std::exception&) {
        if (handle != nullptr) releaseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) *threadId = object->id;
    return handle;
}

DWORD GetCurrentThreadId() {
    if (currentThreadId == 0) currentThreadId = newThreadId();
    return currentThreadId;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    std::shared_ptr<ThreadObject> object = lookupHandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->exitCode.load();
    return TRUE;
}
