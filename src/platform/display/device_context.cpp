/*
 * Hands out display contexts as plain numbers and answers the raw frame buffer escape from the
 * panel description and memory that the display memory module keeps. GetDC records a number in a
 * shared set, ExtEscape accepts a context only while its number is in that set, and ReleaseDC
 * takes it out again.
 */
#include "platform/display/device_context.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/display/display_memory.h"
#include "platform/error.h"

namespace {
std::mutex contextLock;
// Never destroyed, as the other handle tables.
std::unordered_set<uintptr_t>& openContexts() {
    static auto* contexts = new std::unordered_set<uintptr_t>();
    return *contexts;
}
// Context numbers of their own range, stepping by 4 and never reused.
uintptr_t nextContext = 0x40000;

// Takes contextLock itself, and that mutex is not recursive, so this must not be called with the
// lock held.
bool isOpen(HDC dc) {
    std::lock_guard<std::mutex> lock(contextLock);
    return openContexts().count(reinterpret_cast<uintptr_t>(dc)) != 0;
}
} // namespace

HDC GetDC(HWND) {
    std::lock_guard<std::mutex> lock(contextLock);
    uintptr_t value = nextContext;
    nextContext += 4;
    openContexts().insert(value);
    return reinterpret_cast<HDC>(value);
}

int ReleaseDC(HWND, HDC dc) {
    std::lock_guard<std::mutex> lock(contextLock);
    return openContexts().erase(reinterpret_cast<uintptr_t>(dc)) != 0 ? 1 : 0;
}

int ExtEscape(HDC dc, int escape, int, const char*, int outputBytes, char* output) {
    if (!isOpen(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (escape != GETRAWFRAMEBUFFER) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const DisplayPanel& panel = displayPanel();
    uint8_t* frame = displayFramePointer();
    if (!panel.hasRawFrameBuffer || frame == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // The buffer is checked last: on a panel without a raw frame buffer even a null output answers
    // 0, not -1.
    if (output == nullptr || outputBytes < static_cast<int>(sizeof(RawFrameBufferInfo))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    RawFrameBufferInfo info{};
    info.wFormat = panel.rawFormat;
    info.wBPP = 16;
    info.pFramePointer = frame;
    info.cxStride = panel.strideX;
    info.cyStride = panel.strideY;
    info.cxPixels = displayScreenWidth();
    info.cyPixels = displayScreenHeight();
    // The output is a char buffer with no promised alignment, so the record is built locally and
    // copied in.
    std::memcpy(output, &info, sizeof info);
    return 1;
}
