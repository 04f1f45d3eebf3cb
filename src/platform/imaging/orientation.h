// A photograph's EXIF orientation: how its stored pixels are turned and mirrored to stand
// upright. Codes: 1 as stored, 2 mirrored left to right, 3 a half turn, 4 mirrored top to
// bottom, 5 mirrored across the main diagonal, 6 a quarter turn clockwise, 7 mirrored across
// the other diagonal, 8 a quarter turn anticlockwise. 5 to 8 swap width and height.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/area_average.h"
#include "platform/imaging/codec.h"

inline bool orientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The header as the picture is shown: orientation recorded (codes outside 1 to 8 count as
// 1), width and height swapped for 5 to 8.
void orientHeader(PictureHeader& header, int orientation);
// The header of the pixels as they are stored: the reverse of orientHeader, orientation 1.
PictureHeader storedHeader(const PictureHeader& shown);

// The part of the stored picture that shows as upright's window, and the size the stored
// picture is scaled to for it (upright's target size, sides swapped for 5 to 8). Channels
// are upright's; the rows' destination is left unset.
ScaleTarget storedTarget(const ScaleTarget& upright, int orientation);

// Lays block, the stored window of storedTarget(target, orientation) (its width x height
// pixels of target.channels bytes, rows stride bytes apart), upright into target's window:
// one pass over the block, the walk through it chosen once. S_OK; E_ABORT when target's sink
// stops; E_INVALIDARG when the sizes do not belong together.
HRESULT orientPixels(const uint8_t* block, ptrdiff_t stride, int width, int height, int orientation,
                     const ScaleTarget& target);
