// The program's own file as the device sees it: \Program Files\ZAZ\zaz.exe.
#pragma once

#include "platform/types.h"

// module must be null (the running program). Writes the path (cut to size - 1 characters,
// always terminated) and answers its length.
DWORD GetModuleFileNameW(HANDLE module, LPWSTR buffer, DWORD size);
