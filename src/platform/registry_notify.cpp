/*
 * Polls the watched DWORD values and posts a window message for each difference it finds.
 * Registering takes a first reading as the baseline and hooks the check into the message pump.
 * Each check copies the list of watches, reads the registry, writes new states back by id and
 * posts after all reads are done. One mutex guards the list, the id counter and the hook flag.
 */
#include "platform/registry_notify.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/window/message.h"

namespace {

struct Watch {
    uintptr_t id;
    HKEY root;
    std::u16string subKey;
    std::u16string valueName;
    HWND window;
    UINT message;
    DWORD userData;
    // Tells a stored 0 from a missing value: going from 0 to missing is a change, though wParam is
    // 0 for both.
    bool present;
    DWORD value;
};

struct Post {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::mutex watchLock;
std::vector<Watch>& watches() {
    static auto* all = new std::vector<Watch>(); // never destroyed, as the other tables
    return *all;
}
uintptr_t nextId = 0x52000000;
bool checkInstalled = false;

bool readValue(const Watch& watch, DWORD* value) {
    return RegistryGetDWORD(watch.root, watch.subKey.c_str(), watch.valueName.c_str(), value) ==
           S_OK;
}

} // namespace

HRESULT RegistryNotifyWindow(HKEY root, LPCWSTR subKey, LPCWSTR valueName, HWND window,
                             UINT message, DWORD userData, NOTIFICATIONCONDITION* condition,
                             HREGNOTIFY* notification) {
    if (notification == nullptr || valueName == nullptr || window == nullptr) return E_INVALIDARG;
    *notification = nullptr;
    if (condition != nullptr) return E_NOTIMPL;
    Watch watch{0,     root, subKey != nullptr ? subKey : u"", valueName, window, message, userData,
                false, 0};
    watch.present = readValue(watch, &watch.value);
    std::lock_guard<std::mutex> hold(watchLock);
    // The hook is installed with the first watch; if that fails the flag stays false and the next
    // registration tries again.
    if (!checkInstalled) {
        if (!addPumpCheck(&checkRegistryNotifications)) return E_FAIL;
        checkInstalled = true;
    }
    watch.id = nextId++;
    watches().push_back(watch);
    *notification = reinterpret_cast<HREGNOTIFY>(watch.id);
    return S_OK;
}

HRESULT RegistryCloseNotification(HREGNOTIFY notification) {
    std::lock_guard<std::mutex> hold(watchLock);
    auto& all = watches();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (reinterpret_cast<HREGNOTIFY>(it->id) == notification) {
            all.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

void checkRegistryNotifications() {
    std::vector<Watch> now;
    {
        std::lock_guard<std::mutex> hold(watchLock);
        if (watches().empty()) return;
        now = watches();
    }
    // The registry is read without the lock held: its own calls take theirs.
    std::vector<Post> posts;
    for (Watch& watch : now) {
        DWORD value = 0;
        bool present = readValue(watch, &value);
        // 5 then 5 is skipped, and so is missing then missing; 0 then missing is posted. Several
        // changes between two checks give one post with the latest value.
        if (present == watch.present && (!present || value == watch.value)) continue;
        watch.present = present;
        watch.value = present ? value : 0;
        posts.push_back({watch.window, watch.message, watch.value, watch.userData});
        std::lock_guard<std::mutex> hold(watchLock);
        // The watch may have been closed during the read; the search by id then finds nothing to
        // update.
        for (Watch& kept : watches()) {
            if (kept.id == watch.id) {
                kept.present = watch.present;
                kept.value = watch.value;
            }
        }
    }
    for (const Post& post : posts)
        PostMessageW(post.window, post.message, post.wParam, post.lParam);
}
