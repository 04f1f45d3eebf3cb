#include "raster/fade.h"

#include <cstring>

#include "display/frame_buffer.h"
#include "platform/clock.h"
#include "raster/colour.h"
#include "raster/pixel_memory.h"

void scalePixels(uint16_t* dst, const uint16_t* src, size_t count, uint32_t level) {
    // Blocks of a fixed length through a local buffer: dst may be src, and a known trip count
    // lets the compiler's vectoriser take the loop.
    constexpr size_t block = 16;
    size_t i = 0;
    for (; i + block <= count; i += block) {
        uint16_t scaled[block];
        for (size_t k = 0; k < block; ++k) scaled[k] = scaleColour(src[i + k], level);
        std::memcpy(dst + i, scaled, sizeof scaled);
    }
    for (; i < count; ++i) dst[i] = scaleColour(src[i], level);
}

// The back buffer is one block of width x height pixels, so the fades walk it linearly.

bool FrameBuffer::fadeOut(int step) {
    if (backBuffer == nullptr) return false;
    const int s = step > 0 ? step : 1;
    const size_t count = static_cast<size_t>(backBufferBytes) / 2;
    beginDraw();
    // The stages compound: each darkens what the one before left.
    for (int level = 31; level > 9; level -= s) {
        scalePixels(backBuffer, backBuffer, count, static_cast<uint32_t>(level));
        present();
        Sleep(fadeStageMilliseconds);
    }
    endDraw();
    return true;
}

bool FrameBuffer::fadeIn(int step) {
    if (backBuffer == nullptr) return false;
    const int s = step > 0 ? step : 1;
    const size_t bytes = static_cast<size_t>(backBufferBytes);
    auto* saved = static_cast<uint16_t*>(reallocatePixels(nullptr, bytes));
    if (saved == nullptr) return false;
    std::memcpy(saved, backBuffer, bytes);
    beginDraw();
    // Every stage starts from the saved picture; level 32 gives it back exactly.
    for (int level = 8; level <= 32; level += s) {
        scalePixels(backBuffer, saved, bytes / 2, static_cast<uint32_t>(level));
        present();
        Sleep(fadeStageMilliseconds);
    }
    endDraw();
    freePixels(saved);
    return true;
}
