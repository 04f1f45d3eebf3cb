#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/image.h"
#include "raster/pixel_memory.h"

namespace {
// Where source pixel (0, 0) lands in the turned picture, and how far the target index moves
// per source pixel and per source row.
struct QuarterWalk {
    ptrdiff_t start;
    ptrdiff_t perPixel;
    ptrdiff_t perRow;
};

QuarterWalk quarterWalk(int orientation, int w, int h) {
    switch (orientation) {
    case 1:
        return {h - 1, h, -1};
    case 2:
        return {static_cast<ptrdiff_t>(w) * h - 1, -1, -w};
    case 4:
        return {static_cast<ptrdiff_t>(w - 1) * h, -h, 1};
    default:
        return {0, 1, w};
    }
}

template <typename T>
void walkQuarter(const T* src, T* dst, int w, int h, const QuarterWalk& walk) {
    for (int y = 0; y < h; ++y) {
        ptrdiff_t at = walk.start + y * walk.perRow;
        const T* row = src + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x, at += walk.perPixel) dst[at] = row[x];
    }
}

// The turned picture's fixed-point factors and box, computed in single precision from a
// double-precision angle with the short value of pi the turns have always used.
struct Turn {
    int cf;
    int sf;
    int minX, maxX, minY, maxY;
};

Turn turnFor(int degrees, int w, int h) {
    const float t = static_cast<float>(degrees * 3.14159265358979 * (1.0 / 180));
    const float c = static_cast<float>(std::cos(static_cast<double>(t)));
    const float s = static_cast<float>(std::sin(static_cast<double>(t)));
    Turn turn{};
    turn.cf = static_cast<int>(c * 256.0f);
    turn.sf = static_cast<int>(s * 256.0f);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float wc = fw * c;
    const float ws = fw * s;
    const float hs = fh * s;
    const float hc = fh * c;
    const float farX = wc - hs;
    const float farY = ws + hc;
    const int xs[4] = {0, static_cast<int>(wc), static_cast<int>(-hs), static_cast<int>(farX)};
    const int ys[4] = {0, static_cast<int>(ws), static_cast<int>(hc), static_cast<int>(farY)};
    turn.minX = *std::min_element(xs, xs + 4);
    turn.maxX = *std::max_element(xs, xs + 4);
    turn.minY = *std::min_element(ys, ys + 4);
    turn.maxY = *std::max_element(ys, ys + 4);
    return turn;
}

// Samples src for every target pixel of the box, row by row; pixels whose sample falls
// outside src keep what dst holds.
template <typename T> void walkTurn(const T* src, int w, int h, T* dst, const Turn& turn) {
    T* out = dst;
    for (int y = turn.minY; y < turn.maxY; ++y) {
        int u = turn.minX * turn.cf + y * turn.sf;
        int v = y * turn.cf - turn.minX * turn.sf;
        for (int x = turn.minX; x < turn.maxX; ++x, ++out, u += turn.cf, v -= turn.sf) {
            if (u >= 0 && v >= 0 && (u >> 8) < w && (v >> 8) < h) {
                *out = src[static_cast<size_t>(v >> 8) * w + (u >> 8)];
            }
        }
    }
}
} // namespace

bool Image::rotateQuarter(int orientation) {
    if (pixels == nullptr) return false;
    const int w = width;
    const int h = height;
    uint32_t n = 0;
    uint32_t planeBytes = 0;
    if (!pixelBlockBytes(w, h, 2, n) || !pixelBlockBytes(w, h, 1, planeBytes)) {
        return w == 0 || h == 0;
    }
    auto* turned = static_cast<uint16_t*>(reallocatePixels(nullptr, n));
    if (turned == nullptr) return false;
    uint8_t* turnedPlane = nullptr;
    if (hasAlphaPlane()) {
        turnedPlane = static_cast<uint8_t*>(reallocatePixels(nullptr, planeBytes));
        if (turnedPlane == nullptr) {
            freePixels(turned);
            return false;
        }
    }
    const QuarterWalk walk = quarterWalk(orientation, w, h);
    walkQuarter(pixels, turned, w, h, walk);
    std::memcpy(pixels, turned, n);
    freePixels(turned);
    if (turnedPlane != nullptr) {
        walkQuarter(alpha, turnedPlane, w, h, walk);
        std::memcpy(alpha, turnedPlane, planeBytes);
        freePixels(turnedPlane);
    }
    if (orientation == 1 || orientation == 4) std::swap(width, height);
    return true;
}

bool Image::rotateFrom(const Image& src, int degrees, int fillByte) {
    // The target is filled before src is read, so src must be another Image.
    if (src.pixels == nullptr || &src == this) return false;
    const int w = src.width;
    const int h = src.height;
    if (w <= 0 || h <= 0) return false;
    const Turn turn = turnFor(degrees, w, h);
    const int tw = turn.maxX - turn.minX;
    const int th = turn.maxY - turn.minY;
    uint32_t n = 0;
    uint32_t planeBytes = 0;
    if (!pixelBlockBytes(tw, th, 2, n) || !pixelBlockBytes(tw, th, 1, planeBytes)) return false;
    if (!growPixels(n)) return false;
    std::memset(pixels, fillByte & 0xFF, n);
    walkTurn(src.pixels, w, h, pixels, turn);
    if (src.hasAlphaPlane()) {
        if (!growAlpha(planeBytes)) return false;
        // Outside the turned picture the plane is transparent.
        std::memset(alpha, 0, planeBytes);
        walkTurn(src.alpha, w, h, alpha, turn);
    } else {
        alphaBytes = 0;
    }
    width = tw;
    height = th;
    return true;
}
