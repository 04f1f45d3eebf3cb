#include "platform/event.h"

#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/error.h"
#include "platform/handle_table.h"
#include "platform/wait.h"
#include "platform/wide_string.h"

namespace {
struct EventObject : WaitableObject {
    EventObject(bool autoResetEvent, bool initiallySignalled, std::u16string eventName);
    ~EventObject() override;
    const std::u16string name; // empty for an unnamed event
};

// The named events of the process. An entry lives as long as its event: the event removes it
// when its last handle is closed, so a later CreateEventW of the name makes a new one.
// Leaked, so that events ending during the process's exit still find it.
std::mutex& namesLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
std::unordered_map<std::u16string, std::weak_ptr<EventObject>>& namedEvents() {
    static auto* names = new std::unordered_map<std::u16string, std::weak_ptr<EventObject>>();
    return *names;
}

EventObject::EventObject(bool autoResetEvent, bool initiallySignalled, std::u16string eventName)
    : WaitableObject(autoResetEvent, initiallySignalled), name(std::move(eventName)) {}

EventObject::~EventObject() {
    if (name.empty()) return;
    std::lock_guard<std::mutex> lock(namesLock());
    auto it = namedEvents().find(name);
    // The entry may already belong to a newer event of the same name.
    if (it != namedEvents().end() && it->second.expired()) namedEvents().erase(it);
}

// The named event, made when missing; *existed tells which. Null when memory runs out.
std::shared_ptr<EventObject> findOrMakeNamedEvent(const std::u16string& name, bool autoReset,
                                                  bool initialState, bool* existed) {
    std::shared_ptr<EventObject> event;
    std::lock_guard<std::mutex> lock(namesLock());
    std::weak_ptr<EventObject>& entry = namedEvents()[name];
    event = entry.lock();
    *existed = event != nullptr;
    if (!event) {
        event = std::make_shared<EventObject>(autoReset, initialState, name);
        entry = event;
    }
    return event;
}
} // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    size_t nameLength = wideLength(name);
    if (nameLength > static_cast<size_t>(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // A pointer that outlives the lock of the name table: if registering fails, the event
    // ends here, and its destructor takes that lock.
    std::shared_ptr<EventObject> event;
    bool existed = false;
    try {
        if (nameLength == 0) {
            event = std::make_shared<EventObject>(!manualReset, initialState != FALSE,
                                                  std::u16string());
        } else {
            event = findOrMakeNamedEvent(std::u16string(name, nameLength), !manualReset,
                                         initialState != FALSE, &existed);
        }
        HANDLE handle = registerHandle(event);
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL EventModify(HANDLE handle, DWORD function) {
    std::shared_ptr<EventObject> event = lookupHandleAs<EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    switch (function) {
    case EVENT_PULSE:
        pulseWaitable(*event);
        return TRUE;
    case EVENT_RESET:
        resetWaitable(*event);
        return TRUE;
    case EVENT_SET:
        setWaitable(*event);
        return TRUE;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

BOOL SetEvent(HANDLE event) {
    return EventModify(event, EVENT_SET);
}
BOOL ResetEvent(HANDLE event) {
    return EventModify(event, EVENT_RESET);
}
BOOL PulseEvent(HANDLE event) {
    return EventModify(event, EVENT_PULSE);
}
