// Threads: started with CreateThread, each named by a thread id and by a handle that is
// signalled when the thread's function has returned (WaitForSingleObject, wait.h).
#pragma once

#include <cstddef>

#include "platform/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// The exit code of a thread that is still running.
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// Starts start(parameter) on a new thread at once and answers its handle; *threadId (when not
// null) gets its id. The stack size is the host's default whatever stackSize asks. Null on
// failure: ERROR_INVALID_PARAMETER without a start function, ERROR_NOT_SUPPORTED for
// CREATE_SUSPENDED (threads here cannot be held back), ERROR_NOT_ENOUGH_MEMORY when the host
// cannot make another thread.
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);

// The calling thread's id: never 0, different for every thread of the process.
DWORD GetCurrentThreadId();

// *exitCode gets the value the thread's function returned, or STILL_ACTIVE while it runs.
// FALSE with ERROR_INVALID_HANDLE for a handle that is not an open thread,
// ERROR_INVALID_PARAMETER for a null exitCode.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
