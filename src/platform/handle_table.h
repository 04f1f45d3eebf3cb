// Kernel object handles: files, searches, events and threads are held by the platform and
// named by plain numbers. A handle is never dereferenced; CloseHandle releases it.
#pragma once

#include <memory>

#include "platform/types.h"

struct KernelObject {
    virtual ~KernelObject() = default;
};

// Registers an object and answers its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE registerHandle(std::shared_ptr<KernelObject> object);
// The object a handle names, or null when the handle is not open.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
// The object a handle names when it is of type T, else null.
template <typename T> std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// Forgets the handle; the object ends when its last user lets go. False for unknown handles.
bool releaseHandle(HANDLE handle);

// Closes any kind of handle. ERROR_INVALID_HANDLE for one that is not open.
BOOL CloseHandle(HANDLE handle);
