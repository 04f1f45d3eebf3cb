// Events: unnamed or named (one event per name in the process), manual-reset or auto-reset,
// changed with EventModify or its three wrappers. Waited on with WaitForSingleObject and
// WaitForMultipleObjects (wait.h); closed with CloseHandle.
#pragma once

#include "platform/types.h"

constexpr DWORD EVENT_PULSE = 1;
constexpr DWORD EVENT_RESET = 2;
constexpr DWORD EVENT_SET = 3;

// Creates an event, or opens the existing one of that name: then the answer is a new handle
// to the same event (manualReset and initialState are not looked at) and GetLastError gives
// ERROR_ALREADY_EXISTS; otherwise it gives 0. A null or empty name makes an unnamed event.
// Null on failure (ERROR_FILENAME_EXCED_RANGE for a name longer than MAX_PATH characters).
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);

// EVENT_SET signals the event; EVENT_RESET clears it; EVENT_PULSE releases the threads
// waiting at this moment (an auto-reset event: one of them) and leaves the event reset, so a
// pulse that finds no waiter is lost. FALSE with ERROR_INVALID_HANDLE for a handle that is not
// an open event, ERROR_INVALID_PARAMETER for another function.
BOOL EventModify(HANDLE event, DWORD function);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
