// The Today screen's registry key, present on every new device as it is on a phone, so that
// setting the Today wallpaper finds it.
#pragma once

// Creates HKEY_CURRENT_USER "Software\Microsoft\Today" when it is missing; existing values
// are left alone. False when the registry cannot be written.
bool seedTodayRegistry();
