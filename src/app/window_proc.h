// The program's window procedure and its timers.
#pragma once

#include "platform/types.h"

// The four timer ids are consecutive numbers and differ from each other, which WM_TIMER needs to
// tell them apart.
constexpr UINT frameTimerId = 1029;
constexpr UINT quitTimerId = 1030;
constexpr UINT clockTimerId = 1031;
constexpr UINT resumeTimerId = 1032;

// Message numbers of the program's boundary.
constexpr UINT navWheelMessage = 1224;
// Numbers from here down lie above WM_APP (32768), the range Windows leaves to programs.
constexpr UINT batteryMessage = 32771;
constexpr UINT signalMessage = 32778;
constexpr UINT operatorMessage = 32787;
constexpr UINT ringModeMessage = 32798;
constexpr UINT iconSlot1Message = 32799;
constexpr UINT iconSlot2Message = 32800;
constexpr UINT iconSlot3Message = 32807;
constexpr UINT iconSlot4Message = 32812;
constexpr UINT iconSlot3BitMessage = 32820;
constexpr UINT openPictureMessage = 32821;
constexpr UINT motionSensorMessage = 32828;
// Out of numerical order: 32804 falls between iconSlot3Message and iconSlot4Message, so a new
// number must be checked against the whole list.
constexpr UINT lockScreenHelloMessage = 32804;
constexpr UINT lockScreenWindowMessage = 32818;
constexpr UINT lockScreenQuitMessage = 32819;

extern HWND mainWindow;

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetAllTimer();
void KillAllTimer();
void requestQuit();
