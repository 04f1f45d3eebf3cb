// Display device contexts and the display driver's escape that hands out the raw frame buffer
// (GETRAWFRAMEBUFFER): where the display memory lies and how it is laid out.
#pragma once

#include "platform/types.h"

// Window handles name a window; they are never dereferenced.
using HDC = HANDLE;

// A context for drawing on the display; any window (or none, for the whole screen) has one.
// Every context handed out must be given back with ReleaseDC.
HDC GetDC(HWND window);
// 1 when the context was handed out by GetDC and is now released, 0 otherwise.
int ReleaseDC(HWND window, HDC dc);

constexpr int GETRAWFRAMEBUFFER = 0x00020001;

// Pixel format codes of RawFrameBufferInfo::wFormat.
constexpr WORD FORMAT_565 = 1;
constexpr WORD FORMAT_555 = 2;
constexpr WORD FORMAT_OTHER = 3;

// The display memory as the escape describes it: screen pixel (x, y) lies at
// pFramePointer + x * cxStride + y * cyStride. 24 bytes with the phone's 4-byte pointers; on a
// 64-bit host the frame pointer is 8 bytes wide and the record 32.
struct RawFrameBufferInfo {
    WORD wFormat;
    WORD wBPP;
    void* pFramePointer;
    int cxStride;
    int cyStride;
    int cxPixels;
    int cyPixels;
};
static_assert(sizeof(RawFrameBufferInfo) == (sizeof(void*) == 4 ? 24 : 32));

// The driver escape. GETRAWFRAMEBUFFER fills a RawFrameBufferInfo (outputBytes at least its
// size) and answers 1. Answers 0 (ERROR_NOT_SUPPORTED) for an escape the display does not
// have, among them GETRAWFRAMEBUFFER on a panel without a raw frame buffer, and -1 for a
// context that is not open (ERROR_INVALID_HANDLE) or a missing or short output buffer
// (ERROR_INVALID_PARAMETER).
int ExtEscape(HDC dc, int escape, int inputBytes, const char* input, int outputBytes, char* output);
