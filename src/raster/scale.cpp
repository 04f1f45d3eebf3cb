#include "raster/image.h"
#include "raster/pixel_memory.h"

namespace {
// Nearest-neighbour walk with 8 fraction bits: target (i, j) takes source column
// (i x stepX) >> 8 of row (j x stepY) >> 8, positions truncated, never rounded.
template <typename T>
void walkScale(const T* src, int srcWidth, T* dst, int w, int h, uint64_t stepX, uint64_t stepY) {
    uint64_t py = 0;
    for (int j = 0; j < h; ++j, py += stepY) {
        const T* row = src + static_cast<size_t>(py >> 8) * srcWidth;
        uint64_t px = 0;
        for (int i = 0; i < w; ++i, px += stepX) *dst++ = row[px >> 8];
    }
}
} // namespace

bool Image::scaleFrom(const Image& src, int w, int h) {
    // The target is written while src is read, so src must be another Image.
    if (src.pixels == nullptr || &src == this) return false;
    const int sw = src.width;
    const int sh = src.height;
    if (w == 0) w = sw;
    if (h == 0) h = sh;
    width = 0;
    height = 0;
    uint32_t n = 0;
    uint32_t planeBytes = 0;
    if (sw <= 0 || sh <= 0 || !pixelBlockBytes(w, h, 2, n) ||
        !pixelBlockBytes(w, h, 1, planeBytes)) {
        return false;
    }
    if (!growPixels(n)) return false;
    const uint64_t stepX = (static_cast<uint64_t>(sw) * 256) / static_cast<uint64_t>(w);
    const uint64_t stepY = (static_cast<uint64_t>(sh) * 256) / static_cast<uint64_t>(h);
    walkScale(src.pixels, sw, pixels, w, h, stepX, stepY);
    if (src.hasAlphaPlane()) {
        if (!growAlpha(planeBytes)) return false;
        walkScale(src.alpha, sw, alpha, w, h, stepX, stepY);
    } else {
        alphaBytes = 0;
    }
    width = w;
    height = h;
    return true;
}
