// Deleting the shown picture's file and repairing the viewer, the list and the grid.
#pragma once

#include "platform/types.h"

// The text the system gives for a failed deletion: "Deletion Failed - %s".
extern const char16_t* const deletionFailedFormat;

// Deletes the shown picture. errorCode receives GetLastError after the attempt. On false the
// list, the grid and the count are unchanged (the caller shows "Deletion Failed - %s").
bool deleteShownPicture(DWORD& errorCode);
