// The shell's special folders.
#pragma once

#include "platform/types.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYPICTURES = 0x0027;

// Writes the folder's device path into path (MAX_PATH characters). With create, a missing
// folder is made. FALSE for folders this device does not have.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);
