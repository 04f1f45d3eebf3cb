/*
 * Bounds the byte size of pixel blocks and reallocates them through a replaceable function held in
 * an atomic, or std::realloc when none is set.
 */
#include "raster/pixel_memory.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<PixelReallocator> reallocator{nullptr};
} // namespace

bool pixelBlockBytes(int64_t width, int64_t height, int64_t bytesPerPixel, uint32_t& bytes) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
    if (width > maxPixelBlockBytes || height > maxPixelBlockBytes) return false;
    const int64_t n = width * height;
    if (n > maxPixelBlockBytes / bytesPerPixel) return false;
    bytes = static_cast<uint32_t>(n * bytesPerPixel);
    return true;
}

void* reallocatePixels(void* block, size_t bytes) {
    PixelReallocator r = reallocator.load();
    return r != nullptr ? r(block, bytes) : std::realloc(block, bytes);
}

// Does not go through the reallocator, so an installed one must return blocks that std::free
// accepts.
void freePixels(void* block) {
    std::free(block);
}

void setPixelReallocator(PixelReallocator r) {
    reallocator.store(r);
}
