/*
 * Reaches the navigation wheel through functions looked up by name at run time, so the program
 * also starts on phones without the library. Opening stores the function pointers, and closing
 * relies on the one stored then.
 */
#include "sensors/nav_wheel.h"

#include "platform/display/module_loader.h"

bool navWheelPresent = false;

namespace {

using NavOpen = int (*)(HWND window, DWORD mode);
using NavSetMode = int (*)(HWND window, DWORD mode);
using NavClose = int (*)(DWORD mode);

NavOpen navOpen = nullptr;
NavSetMode navSetMode = nullptr;
NavClose navClose = nullptr;

const char16_t* const libraryName = u"HTCAPI.dll";

} // namespace

// The library is loaded by each probe and never freed, as the phone's program does.
bool isNavWheelPresent() {
    return LoadLibraryW(libraryName) != nullptr;
}

bool openNavWheel(HWND window) {
    HMODULE library = LoadLibraryW(libraryName);
    if (library == nullptr) return false;
    navOpen = reinterpret_cast<NavOpen>(GetProcAddressW(library, u"HTCNavOpen"));
    navSetMode = reinterpret_cast<NavSetMode>(GetProcAddressW(library, u"HTCNavSetMode"));
    navClose = reinterpret_cast<NavClose>(GetProcAddressW(library, u"HTCNavClose"));
    // All three entries must be found before the first is called, so the wheel is not opened with
    // a partial set.
    if (navOpen == nullptr || navSetMode == nullptr || navClose == nullptr) return false;
    navOpen(window, 1);
    navSetMode(window, 4);
    return true;
}

bool closeNavWheel() {
    // Without a stored pointer there is nothing to call, and the result is still true.
    if (navClose != nullptr) navClose(4);
    return true;
}

void resetNavWheel() {
    navWheelPresent = false;
    navOpen = nullptr;
    navSetMode = nullptr;
    navClose = nullptr;
}
