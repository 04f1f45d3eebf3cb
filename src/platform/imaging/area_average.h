// The streaming area average: rows of a source picture go in one at a time, top row first,
// and come out averaged over the exact area each target pixel covers (or spread over it when
// the target is larger), in integer arithmetic. Memory: a few rows of source and target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// Hands out a picture's rows in order, each width x channels bytes (B, G, R or B, G, R, A);
// null when the row cannot be had (a broken file). The pointer stays valid until the next
// call. One virtual call per row, never per pixel.
struct RowSource {
    virtual const uint8_t* nextRow() = 0;

  protected:
    ~RowSource() = default;
};

struct SourceLayout {
    int width = 0;
    int height = 0;
    int channels = 3;      // 3: B, G, R; 4: B, G, R and A (or an unused fourth byte)
    bool hasAlpha = false; // the fourth byte is alpha; otherwise the target's alpha is 255
};

// Takes the window's rows one by one instead of a block of memory: rowAt answers where row y
// of the window goes (null stops the scaling), rowDone hands it over (false stops it).
struct RowSink {
    virtual uint8_t* rowAt(int y) = 0;
    virtual bool rowDone(int y) = 0;

  protected:
    ~RowSink() = default;
};

// Where the scaled rows go: the window (left, top, width, height) of a targetWidth x
// targetHeight picture; topRow is the window's top-left pixel, rowStep the bytes from one
// window row to the one below (negative for bottom-up bitmaps).
struct ScaleTarget {
    uint8_t* topRow = nullptr;
    ptrdiff_t rowStep = 0;
    int channels = 3;        // 3: B, G, R; 4: B, G, R, A
    RowSink* sink = nullptr; // when set, rows go to it and topRow is not used
    int targetWidth = 0;
    int targetHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The longest side the average takes; its sums then fit 32 bits per row and 64 per pixel.
constexpr int maxScaleSide = 1 << 24;

// Reads the source rows the window needs (and no rows below it) and writes the window.
// S_OK; E_FAIL when the source failed; E_ABORT when the sink stopped; E_INVALIDARG for sizes out of
// range or a window outside the target; E_OUTOFMEMORY.
HRESULT scaleRows(RowSource& source, const SourceLayout& layout, const ScaleTarget& target);
