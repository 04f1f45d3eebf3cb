/*
 * Fills rectangles of the back buffer with the selected brush's colour, either opaque or mixed
 * with what is already there. A brush has to be selected before fillRect draws. fillRect sorts and
 * clips the corners, then takes a contiguous row loop or the strided fillRows, depending on how
 * columns lie in memory. fillRectTurned maps view coordinates onto it, while clear overwrites the
 * whole buffer without brush or clipping.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "display/frame_buffer.h"
#include "raster/image.h"
#include "raster/mix_rows.h"

bool Brush::setColour(uint16_t c) {
    typeTag = brushTypeTag;
    colour = c;
    return true;
}

Brush* FrameBuffer::select(Brush* brush) {
    // Only the pointer is kept, so the brush must outlive its selection. A null result can also
    // mean that no brush was selected before.
    if (brush == nullptr) {
        lastError = frameBufferNullObject;
        return nullptr;
    }
    if (brush->typeTag != Brush::brushTypeTag) return nullptr;
    Brush* previous = selectedBrush;
    selectedBrush = brush;
    return previous;
}

namespace {
// Steps count pixels, not bytes. Each row's offset is computed afresh from start, so columns need
// not be adjacent in memory.
template <typename Op>
void fillRows(uint16_t* start, ptrdiff_t pixelStep, ptrdiff_t rowStep, int columns, int rows,
              Op op) {
    for (int r = 0; r < rows; ++r) {
        ptrdiff_t at = r * rowStep;
        for (int i = 0; i < columns; ++i, at += pixelStep) start[at] = op(start[at]);
    }
}
} // namespace

bool FrameBuffer::fillRect(int x1, int y1, int x2, int y2, int alpha) {
    if (backBuffer == nullptr || selectedBrush == nullptr) return false;
    // Corners may come in either order; fillRectTurned relies on this. x2 and y2 are exclusive, so
    // clipping them to width and height keeps the last column and row.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    if (x1 >= x2 || y1 >= y2) return true;
    const uint16_t c = selectedBrush->colour;
    // The members are byte distances; halving them gives steps for uint16_t pointers.
    const ptrdiff_t step = pixelStep / 2;
    const ptrdiff_t pitch = rowPitch / 2;
    uint16_t* start = backBuffer + x1 * step + y1 * pitch;
    const int columns = x2 - x1;
    const int rows = y2 - y1;
    if (alpha == 32) {
        if (step == 1) {
            for (int r = 0; r < rows; ++r) std::fill_n(start + r * pitch, columns, c);
        } else {
            fillRows(start, step, pitch, columns, rows, [c](uint16_t) { return c; });
        }
    } else if (alpha != 0) {
        // Level 0 of a mix is the destination itself.
        const uint32_t level = static_cast<uint32_t>(alpha);
        if (step == 1) {
            // Along memory rows: one plain loop per row that the compiler can widen.
            const mixrows::RowLoops& loops = mixrows::rowLoops();
            for (int r = 0; r < rows; ++r) loops.blendColour(c, start + r * pitch, columns, level);
        } else {
            fillRows(start, step, pitch, columns, rows,
                     [c, level](uint16_t d) { return mixColour(c, d, level); });
        }
    }
    return true;
}

bool fillRectTurned(int x1, int y1, int x2, int y2, int alpha, int orientation) {
    // The view's size is the frame's size turned to the display orientation.
    const int w = frameBuffer.viewWidth;
    const int h = frameBuffer.viewHeight;
    switch (orientation) {
    case 1:
        // With w = 240, x from 10 to 30 becomes 230 to 210, which fillRect swaps to 210 to 230.
        return frameBuffer.fillRect(y1, w - x1, y2, w - x2, alpha);
    case 4:
        return frameBuffer.fillRect(h - y1, x1, h - y2, x2, alpha);
    default:
        return frameBuffer.fillRect(x1, y1, x2, y2, alpha);
    }
}

bool FrameBuffer::clear(int fillByte) {
    if (backBuffer == nullptr) return false;
    // Both bytes of a pixel get the same value: 0x1F gives 0x1F1F.
    std::memset(backBuffer, fillByte & 0xFF, static_cast<size_t>(backBufferBytes));
    return true;
}
