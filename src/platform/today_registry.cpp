/*
 * Makes sure the current user's Today key exists by creating or opening it, then closes the handle
 * without writing any value.
 */
#include "platform/today_registry.h"

#include "platform/error.h"
#include "platform/registry.h"

bool seedTodayRegistry() {
    HKEY key = 0;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Today", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}
