// Messages, message queues and timers. Every thread has a queue of its own; a window's
// messages go to the queue of the thread that created it, and its window procedure runs
// there, called by DispatchMessageW or, for messages sent on that thread, by SendMessageW.
//
// What GetMessageW and PeekMessageW take, in this order: messages sent from other threads
// are handled first (their window procedures run, nothing is returned for them); records
// from other processes (window station) are queued; then the first posted message that
// passes the filter; then WM_QUIT when PostQuitMessage was called; then WM_PAINT for an
// invalidated window; then, only when the queue holds no other message, WM_TIMER of the due
// timer with the earliest due time. A timer never has more than one WM_TIMER pending; when
// it is taken (PM_REMOVE), the timer is next due one period later.
//
// Times are GetTickCount's, so the virtual clock drives the timers of a headless run.
#pragma once

#include "platform/types.h"

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // GetTickCount when it was queued
    POINT pt;
};

using UINT_PTR = uintptr_t;
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_F3 = 0x72; // the phone's Talk key
constexpr UINT VK_F4 = 0x73; // the phone's End key

constexpr WPARAM MK_LBUTTON = 0x0001;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Every top-level window: of this process (SendMessageW: synchronously) and of the station.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF));

// Longer timer periods are taken as this one.
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

constexpr WORD LOWORD(uint64_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(uint64_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(uint64_t low, uint64_t high) {
    return static_cast<LPARAM>(static_cast<DWORD>(LOWORD(low)) |
                               (static_cast<DWORD>(LOWORD(high)) << 16));
}
// Pointer coordinates, signed (a point left of or above the window is negative).
constexpr int GET_X_LPARAM(LPARAM lParam) {
    return static_cast<int16_t>(LOWORD(static_cast<uint64_t>(lParam)));
}
constexpr int GET_Y_LPARAM(LPARAM lParam) {
    return static_cast<int16_t>(HIWORD(static_cast<uint64_t>(lParam)));
}

// The filter of GetMessageW and PeekMessageW: window null takes the messages of every window
// of the thread and those posted to no window; (HWND)-1 only the latter; otherwise only
// those of that window. A message range of 0 to 0 takes every message, otherwise
// minMessage <= message <= maxMessage (nothing when minMessage > maxMessage). WM_QUIT is taken
// whatever the window filter when the range lets it through.

// Waits until a message passes the filter and takes it. 0 for WM_QUIT (its wParam is the exit
// code), -1 with ERROR_INVALID_WINDOW_HANDLE for a window that is not one of this process,
// otherwise 1. While nothing is there it calls the idle hook, or without one waits in real
// time (see waitForMessages).
BOOL GetMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage);
// The same without waiting: TRUE when a message was there. PM_NOREMOVE leaves it queued.
BOOL PeekMessageW(MSG* message, HWND window, UINT minMessage, UINT maxMessage, UINT flags);
// Keys are delivered as they are; nothing to translate.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure of the message's window; 0 when it names no window here.
LRESULT DispatchMessageW(const MSG* message);

// Queues a message. Window null: to the calling thread, for no window. HWND_BROADCAST: to
// every top-level window of this process and of the station. A window of another process:
// sent through the station. FALSE with ERROR_INVALID_WINDOW_HANDLE when the window does not
// exist (any more), ERROR_TIMEOUT when another process's full queue did not take it within a
// second.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure and answers its result: directly on the window's own thread;
// from another thread of this process through the window's queue, waiting until that thread
// has handled it. To a window of another process it is posted (answer 0: nothing waits for
// another program). HWND_BROADCAST: synchronously to every top-level window of this process,
// posted to the station's; answers 0.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's GetMessageW to answer 0 with this exit code once the posted
// messages before it are taken.
void PostQuitMessage(int exitCode);

// Starts a timer, or restarts the window's timer of that id with the new period; it is first
// due period milliseconds from now (period 0: at the next moment the queue is empty). Answers
// the id (1 for id 0). Window null: a timer of the calling thread, restarted when id names
// one of its timers, else made with a new id, which is answered. 0 with ERROR_INVALID_WINDOW_HANDLE
// for a window that is not one of this process, ERROR_NOT_SUPPORTED with a timer procedure
// (WM_TIMER is dispatched to the window instead).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC procedure);
// FALSE when the window has no timer of that id.
BOOL KillTimer(HWND window, UINT_PTR id);

// For the front ends. When GetMessageW finds nothing to take, it calls the idle hook with the
// time until the next timer it could take is due (INFINITE when there is none, or when
// messages its filter leaves in the queue hold the timers back) and then looks again. The hook
// waits for input (SDL) or runs script commands that post messages or move the virtual clock
// (headless). Records from other processes are looked at each time GetMessageW looks for messages,
// so a hook that waits long should come back every few tens of milliseconds. Null for none.
using IdleHook = void (*)(DWORD msUntilNextTimer);
void setIdleHook(IdleHook hook);
// Called when another thread posts or sends to a thread's queue, so a front end waiting in
// the idle hook can wake (SDL_PushEvent is safe from any thread). Null for none.
using WakeHook = void (*)();
void setWakeHook(WakeHook hook);
// Checks run each time a queue is looked at, e.g. change counters that post a notification.
// While one is installed, real-time waits come back every 50 ms to run it. False when full.
using PumpCheck = void (*)();
bool addPumpCheck(PumpCheck check);

// The calling thread's queue holds a message, a sent message or a paint request, or one of
// its timers is due. Records from other processes are queued first.
bool messagesPending();
// Milliseconds until the calling thread's next timer is due (0: one is due), INFINITE when
// it has none.
DWORD msUntilNextTimer();
// Waits in real time, at most ms (INFINITE: no limit), until another thread posts to the
// calling thread or a record from another process arrives for one of its windows. True when
// one of them happened, false when the time ran out; on the virtual clock the time waited is
// then added to the clock, as for a timed wait. This is GetMessageW's wait without an idle
// hook.
bool waitForMessages(DWORD ms);
