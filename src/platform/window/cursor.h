// The mouse cursor: the system's arrow and wait cursors. The program only chooses which one
// is shown; the front end reads the choice and shows it (SDL system cursors; headless: in the
// script output).
#pragma once

#include "platform/types.h"

using HCURSOR = HANDLE;
using HINSTANCE = HANDLE;

// The system cursors by their resource numbers, as LoadCursorW takes them.
inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32512));
inline LPCWSTR const IDC_WAIT = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32514));

// A system cursor (instance null, IDC_ARROW or IDC_WAIT); null with ERROR_INVALID_PARAMETER
// for anything else.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Shows the cursor (null: none) and answers the one shown before. Initially the arrow.
HCURSOR SetCursor(HCURSOR cursor);

// For the front ends: the cursor shown now, and its resource number (32512 arrow, 32514
// wait, 0 none).
HCURSOR currentCursor();
DWORD currentCursorId();
// Called after every SetCursor with the cursor now shown. Null for none.
using CursorHook = void (*)(HCURSOR cursor);
void setCursorHook(CursorHook hook);
