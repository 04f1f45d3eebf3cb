/*
 * Manages the memory behind an Image and fills it by creating, copying or cropping. The builders
 * work out byte counts first, then grow the blocks, and only then write pixels. Pixels and alpha
 * plane are separate blocks that go through the same growBlock, and a recorded alpha length of 0
 * switches the plane off while its block stays for later use.
 */
#include "raster/image.h"

#include <algorithm>
#include <cstring>

#include "display/frame_buffer.h"
#include "raster/pixel_memory.h"

void (*releaseImageImaging)(Image& image) = nullptr;

namespace {
// Grows block to bytes when more than recorded are needed. On failure the old block is freed
// instead of lost and everything is reset.
template <typename T> bool growBlock(T*& block, uint32_t& recorded, uint32_t bytes) {
    // recorded is the length in use, not the capacity: after going from 800 bytes to 200, a
    // request for 400 reallocates again.
    if (bytes > recorded || block == nullptr) {
        // Zero bytes get this far only when there is no block, so the result is false.
        if (bytes == 0) {
            recorded = 0;
            return block != nullptr;
        }
        // The result goes into its own variable because block is still needed for freeing when the
        // call fails.
        void* grown = reallocatePixels(block, bytes);
        if (grown == nullptr) {
            freePixels(block);
            block = nullptr;
            recorded = 0;
            return false;
        }
        block = static_cast<T*>(grown);
    }
    recorded = bytes;
    return true;
}
} // namespace

Image::~Image() {
    // The hook runs first, while the Image's members are still intact.
    if (imagingFactory != nullptr && releaseImageImaging != nullptr) releaseImageImaging(*this);
    freePixels(pixels);
    freePixels(alpha);
}

bool Image::growPixels(uint32_t bytes) {
    return growBlock(pixels, pixelBytes, bytes);
}

bool Image::growAlpha(uint32_t bytes) {
    return growBlock(alpha, alphaBytes, bytes);
}

bool Image::clear(bool freeMemory) {
    width = 0;
    height = 0;
    // With a recorded length of 0, the next non-empty grow calls reallocatePixels even if the
    // block was kept.
    pixelBytes = 0;
    alphaBytes = 0;
    if (freeMemory) {
        freePixels(pixels);
        freePixels(alpha);
        // Nulling the pointers keeps the destructor from freeing the blocks a second time.
        pixels = nullptr;
        alpha = nullptr;
    }
    return true;
}

bool Image::create(const FrameBuffer& fb, int w, int h, int fillByte, bool withAlpha) {
    if (w == 0) w = fb.width;
    if (h == 0) h = fb.height;
    uint32_t n = 0;
    uint32_t planeBytes = 0;
    // Both sizes are checked before any member changes, so a refused size leaves the Image as it
    // was.
    if (!pixelBlockBytes(w, h, 2, n) || !pixelBlockBytes(w, h, 1, planeBytes)) return false;
    if (!growPixels(n)) return false;
    std::memset(pixels, fillByte & 0xFF, n);
    if (withAlpha) {
        if (!growAlpha(planeBytes)) return false;
        std::memset(alpha, 32, planeBytes);
    } else {
        alphaBytes = 0;
    }
    width = w;
    height = h;
    return true;
}

bool Image::copyFrom(const Image& src, int w, int h, int srcX, int srcY, int fillByte) {
    if (src.pixels == nullptr) return false;
    // Taken before anything changes: if src is this Image, setting width below would also change
    // src.width, and the source rows would be found with the wrong stride.
    const int sw = src.width;
    const int sh = src.height;
    const bool srcPlane = src.hasAlphaPlane();

    if (w == 0 && h == 0 && srcX == 0 && srcY == 0) {
        // A whole copy onto itself has nothing to do, and memcpy must not be given overlapping
        // blocks.
        if (&src == this) return true;
        uint32_t n = 0;
        uint32_t planeBytes = 0;
        if (!pixelBlockBytes(sw, sh, 2, n) || !pixelBlockBytes(sw, sh, 1, planeBytes)) {
            return false;
        }
        if (!growPixels(n)) return false;
        std::memcpy(pixels, src.pixels, n);
        if (srcPlane) {
            if (!growAlpha(planeBytes)) return false;
            std::memcpy(alpha, src.alpha, planeBytes);
        } else {
            alphaBytes = 0;
        }
        width = sw;
        height = sh;
        return true;
    }

    if (srcX < 0 || srcY < 0) return false;
    // For a 100 x 80 source with w = h = 60 and srcX = 70, srcY = 0, the result is 60 x 60 but
    // only 30 columns are copied.
    const int dw = std::min(sw, w);
    const int dh = std::min(sh, h);
    uint32_t n = 0;
    uint32_t planeBytes = 0;
    if (!pixelBlockBytes(dw, dh, 2, n) || !pixelBlockBytes(dw, dh, 1, planeBytes)) return false;
    width = dw;
    height = dh;
    if (!growPixels(n)) return false;
    if ((fillByte & 0xFF) != 0) std::memset(pixels, fillByte & 0xFF, n);
    // Rows below src's bottom and columns right of its edge are not there to copy.
    const int rows = std::max(0, std::min(sh - srcY, dh));
    const int columns = std::max(0, std::min(sw - srcX, dw));
    // Read after growing: src may be this Image. Row i never lies after row srcY + i, so the
    // forward row moves are safe then too.
    for (int i = 0; i < rows && columns > 0; ++i) {
        // The destination stride is dw and the source stride sw. In a crop within one Image the
        // two ranges of a row can overlap, hence memmove.
        std::memmove(pixels + static_cast<size_t>(i) * dw,
                     src.pixels + (static_cast<size_t>(srcY) + i) * sw + srcX,
                     static_cast<size_t>(columns) * 2);
    }
    if (!srcPlane) {
        alphaBytes = 0;
        return true;
    }
    if (!growAlpha(planeBytes)) return false;
    for (int i = 0; i < rows && columns > 0; ++i) {
        std::memmove(alpha + static_cast<size_t>(i) * dw,
                     src.alpha + (static_cast<size_t>(srcY) + i) * sw + srcX,
                     static_cast<size_t>(columns));
    }
    return true;
}

bool Image::reserveFor(const Image& other) {
    if (other.pixels == nullptr) return false;
    // Read before the members are zeroed, so other may be this Image.
    const int ow = other.width;
    const int oh = other.height;
    width = 0;
    height = 0;
    uint32_t n = 0;
    if (!pixelBlockBytes(ow, oh, 2, n)) return false;
    return growPixels(n);
}
