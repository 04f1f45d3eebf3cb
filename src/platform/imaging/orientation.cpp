// Turning and mirroring decoded pixels upright. Each of the eight orientations is a walk
// through the stored block: where the first pixel of the upright window lies, and how many
// bytes one step right and one step down in the upright window move in the block. One copy
// loop per pixel size serves them all, with no per-pixel decision.
#include "platform/imaging/orientation.h"

#include <algorithm>
#include <utility>

namespace {
struct Walk {
    ptrdiff_t start = 0; // the upright window's top-left pixel in the block
    ptrdiff_t right = 0; // one pixel to the right in the upright window
    ptrdiff_t down = 0;  // one row down in the upright window
};

// The walk of a width x height stored block of channels-byte pixels, rows stride apart.
Walk walkOf(int orientation, int width, int height, int channels, ptrdiff_t stride) {
    const ptrdiff_t c = channels;
    const ptrdiff_t lastColumn = static_cast<ptrdiff_t>(width - 1) * c;
    const ptrdiff_t lastRow = static_cast<ptrdiff_t>(height - 1) * stride;
    switch (orientation) {
    case 2:
        return {lastColumn, -c, stride};
    case 3:
        return {lastColumn + lastRow, -c, -stride};
    case 4:
        return {lastRow, c, -stride};
    case 5:
        return {0, stride, c};
    case 6:
        return {lastRow, -stride, c};
    case 7:
        return {lastColumn + lastRow, -stride, -c};
    case 8:
        return {lastColumn, stride, -c};
    default:
        return {0, c, stride};
    }
}

template <int CHANNELS> void copyRun(const uint8_t* from, ptrdiff_t step, uint8_t* to, int count) {
    for (int i = 0; i < count; ++i, from += step, to += CHANNELS) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if constexpr (CHANNELS == 4) to[3] = from[3];
    }
}

using CopyRun = void (*)(const uint8_t*, ptrdiff_t, uint8_t*, int);

// Columns of the upright window done together when a step right crosses block rows: the
// block rows they read stay in the cache while the strip goes down the window.
constexpr int stripColumns = 32;
} // namespace

void orientHeader(PictureHeader& header, int orientation) {
    if (orientation < 1 || orientation > 8) orientation = 1;
    header.orientation = orientation;
    if (orientationSwapsSides(orientation)) std::swap(header.width, header.height);
}

PictureHeader storedHeader(const PictureHeader& shown) {
    PictureHeader stored = shown;
    if (orientationSwapsSides(shown.orientation)) std::swap(stored.width, stored.height);
    stored.orientation = 1;
    return stored;
}

ScaleTarget storedTarget(const ScaleTarget& upright, int orientation) {
    ScaleTarget stored;
    stored.channels = upright.channels;
    const bool swapped = orientationSwapsSides(orientation);
    stored.targetWidth = swapped ? upright.targetHeight : upright.targetWidth;
    stored.targetHeight = swapped ? upright.targetWidth : upright.targetHeight;
    const int l = upright.left, t = upright.top, w = upright.width, h = upright.height;
    // The far edge of the window, counted from the far side of the stored picture.
    const int fromRight = stored.targetWidth - (swapped ? t + h : l + w);
    const int fromBottom = stored.targetHeight - (swapped ? l + w : t + h);
    int left = l, top = t;
    switch (orientation) {
    case 2:
        left = fromRight;
        break;
    case 3:
        left = fromRight;
        top = fromBottom;
        break;
    case 4:
        top = fromBottom;
        break;
    case 5:
        left = t;
        top = l;
        break;
    case 6:
        left = t;
        top = fromBottom;
        break;
    case 7:
        left = fromRight;
        top = fromBottom;
        break;
    case 8:
        left = fromRight;
        top = l;
        break;
    default:
        break;
    }
    stored.left = left;
    stored.top = top;
    stored.width = swapped ? h : w;
    stored.height = swapped ? w : h;
    return stored;
}

HRESULT orientPixels(const uint8_t* block, ptrdiff_t stride, int width, int height, int orientation,
                     const ScaleTarget& target) {
    const bool swapped = orientationSwapsSides(orientation);
    if (block == nullptr || width <= 0 || height <= 0 ||
        (target.channels != 3 && target.channels != 4) ||
        (target.topRow == nullptr && target.sink == nullptr) ||
        target.width != (swapped ? height : width) || target.height != (swapped ? width : height)) {
        return E_INVALIDARG;
    }
    const Walk walk = walkOf(orientation, width, height, target.channels, stride);
    const CopyRun copy = target.channels == 3 ? copyRun<3> : copyRun<4>;
    const ptrdiff_t pixel = target.channels;
    if (target.sink != nullptr) {
        // A sink takes whole rows, in order.
        for (int y = 0; y < target.height; ++y) {
            uint8_t* out = target.sink->rowAt(y);
            if (out == nullptr) return E_ABORT;
            copy(block + walk.start + walk.down * y, walk.right, out, target.width);
            if (!target.sink->rowDone(y)) return E_ABORT;
        }
        return S_OK;
    }
    const int strip = swapped ? stripColumns : target.width;
    for (int x0 = 0; x0 < target.width; x0 += strip) {
        const int columns = std::min(strip, target.width - x0);
        const uint8_t* from = block + walk.start + walk.right * x0;
        uint8_t* to = target.topRow + pixel * x0;
        for (int y = 0; y < target.height; ++y, from += walk.down, to += target.rowStep)
            copy(from, walk.right, to, columns);
    }
    return S_OK;
}
