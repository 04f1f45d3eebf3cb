/*
 * Keeps one process-wide choice of the cursor shown, in an atomic any thread may change or read.
 * Handles are bare resource numbers, so loading checks the number and allocates nothing, and there
 * is nothing to free. Setting swaps the choice, then reports it to the hook a front end installed.
 */
#include "platform/window/cursor.h"

#include <atomic>

#include "platform/error.h"

namespace {
constexpr uintptr_t arrowId = 32512;
constexpr uintptr_t waitId = 32514;

// A system cursor's handle is its resource number: it names the cursor and is never
// dereferenced.
HCURSOR cursorFor(uintptr_t id) {
    return reinterpret_cast<HCURSOR>(id);
}

std::atomic<HCURSOR> shown{cursorFor(arrowId)};
std::atomic<CursorHook> cursorHook{nullptr};
} // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (instance != nullptr || (id != arrowId && id != waitId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return cursorFor(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR before = shown.exchange(cursor);
    CursorHook hook = cursorHook.load();
    // Runs on the caller's thread after the swap, so currentCursor already answers the new choice
    // inside the hook.
    if (hook != nullptr) hook(cursor);
    return before;
}

HCURSOR currentCursor() {
    return shown.load();
}

DWORD currentCursorId() {
    uintptr_t id = reinterpret_cast<uintptr_t>(shown.load());
    return id == arrowId || id == waitId ? static_cast<DWORD>(id) : 0;
}

void setCursorHook(CursorHook hook) {
    cursorHook.store(hook);
}
