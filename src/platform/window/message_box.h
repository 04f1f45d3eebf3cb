// Message boxes. The front end shows them (an SDL message box; headless: answered by the
// script runner) through a hook it installs; without one the title and text are printed on
// stderr and the answer is IDOK.
#pragma once

#include "platform/types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Shows text under caption (null caption: "Error"; null text: empty) and answers the button
// chosen: what the hook answers, or IDOK without a hook.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// The hook gets the box as MessageBoxW was given it (never null texts) and answers IDOK or
// IDCANCEL. Null for none.
using MessageBoxHook = int (*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void setMessageBoxHook(MessageBoxHook hook);
