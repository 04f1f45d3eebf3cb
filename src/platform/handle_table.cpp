#include "platform/handle_table.h"

#include <mutex>
#include <unordered_map>

#include "platform/error.h"

namespace {
std::mutex tableLock;
std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>& table() {
    static auto* objects = new std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>();
    return *objects;
}
// Handle numbers start high and step by 4, as the system's do; they are never reused.
uintptr_t nextHandle = 0x1000;
} // namespace

HANDLE registerHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::mutex> lock(tableLock);
    uintptr_t value = nextHandle;
    nextHandle += 4;
    table()[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(tableLock);
    auto it = table().find(reinterpret_cast<uintptr_t>(handle));
    return it == table().end() ? nullptr : it->second;
}

bool releaseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> doomed;
    {
        std::lock_guard<std::mutex> lock(tableLock);
        auto it = table().find(reinterpret_cast<uintptr_t>(handle));
        if (it == table().end()) return false;
        doomed = std::move(it->second);
        table().erase(it);
    }
    // The object's destructor runs outside the lock: closing a file may take a while.
    return true;
}

BOOL CloseHandle(HANDLE handle) {
    if (!releaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
