/*
 * Turns a list of RGB frames into one picture of equal cells with a label under each. A frame is
 * first shrunk by averaging blocks of pixels, then the layout is worked out from the largest width
 * and height among the frames, and at last everything is painted into one buffer. The order
 * matters: the layout must be planned from the same, already shrunk frames that are composed,
 * because frames are copied without clipping. All pixels are three bytes, in rows without padding.
 */
#include "sheet.h"

#include <algorithm>
#include <utility>

#include "label_font.h"

namespace {

constexpr uint8_t backgroundColour[3] = {0x1E, 0x1E, 0x1E};
constexpr uint8_t cellColour[3] = {0x2C, 0x2C, 0x2C};
constexpr uint8_t labelColour[3] = {0xE0, 0xE0, 0xE0};

// A view of the sheet's buffer, which it does not own; rgb must hold width * height * 3 bytes for
// as long as the canvas is used.
struct Canvas {
    int width;
    int height;
    uint8_t* rgb;
};

void fillRect(Canvas& canvas, int left, int top, int width, int height, const uint8_t* colour) {
    // The rectangle is clipped to the canvas: left -3 with width 5 fills columns 0 and 1. One that
    // lies wholly outside draws nothing, since the loops do not start.
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min(left + width, canvas.width), y1 = std::min(top + height, canvas.height);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = canvas.rgb + (static_cast<size_t>(y) * canvas.width + x0) * 3;
        for (int x = x0; x < x1; ++x, row += 3) std::copy(colour, colour + 3, row);
    }
}

// Does not clip, so the frame must lie wholly inside the canvas. composeSheet keeps to this
// because no frame is larger than a cell.
void copyFrame(Canvas& canvas, const Frame& frame, int left, int top) {
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* in = frame.rgb.data() + static_cast<size_t>(y) * frame.width * 3;
        std::copy(in, in + static_cast<size_t>(frame.width) * 3,
                  canvas.rgb + (static_cast<size_t>(top + y) * canvas.width + left) * 3);
    }
}

// The label centred at (centreX, top), cut with ".." to fit width.
void drawLabel(Canvas& canvas, std::string text, int centreX, int top, int width) {
    // Characters are dropped from the end until the rest fits together with the dots. If the dots
    // alone are too wide, nothing is drawn.
    if (labelWidth(text, labelScale) > width) {
        while (!text.empty() && labelWidth(text + "..", labelScale) > width) text.pop_back();
        text += "..";
        if (labelWidth(text, labelScale) > width) return;
    }
    int x = centreX - labelWidth(text, labelScale) / 2;
    for (char c : text) {
        for (int row = 0; row < glyphHeight; ++row) {
            const uint8_t bits = glyphRow(c, row);
            for (int column = 0; column < glyphWidth; ++column) {
                // Bit 4 is the leftmost column: column 0 tests 0x10 and column 4 tests 0x01.
                if ((bits & (0x10 >> column)) == 0) continue;
                fillRect(canvas, x + column * labelScale, top + row * labelScale, labelScale,
                         labelScale, labelColour);
            }
        }
        x += glyphAdvance * labelScale;
    }
}

} // namespace

// Never enlarges. Adding side / 2 rounds to the nearest pixel: 1600 x 1200 with longest 320 gives
// 320 x 240. A very thin frame keeps one pixel: 4000 x 3 would come to 320 x 0 and becomes 320 x
// 1.
void scaledSize(int width, int height, int longest, int* scaledWidth, int* scaledHeight) {
    const int side = std::max(width, height);
    if (side <= longest) {
        *scaledWidth = width;
        *scaledHeight = height;
        return;
    }
    *scaledWidth =
        std::max(1, static_cast<int>((static_cast<int64_t>(width) * longest + side / 2) / side));
    *scaledHeight =
        std::max(1, static_cast<int>((static_cast<int64_t>(height) * longest + side / 2) / side));
}

// Makes each new pixel the average of the block of old pixels it covers, so fine lines fade
// instead of vanishing.
void shrinkFrame(Frame* frame, int longest) {
    int width, height;
    scaledSize(frame->width, frame->height, longest, &width, &height);
    if (width == frame->width && height == frame->height) return;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    // One entry more than there are columns, so that the last one has an end too. From 5 pixels to
    // 2 the starts are 0, 2 and 5: blocks of two and three pixels, without gap or overlap.
    std::vector<int> columnStart(static_cast<size_t>(width) + 1);
    for (int x = 0; x <= width; ++x)
        columnStart[x] = static_cast<int>(static_cast<int64_t>(x) * frame->width / width);
    uint8_t* target = out.data();
    for (int y = 0; y < height; ++y) {
        const int sy0 = static_cast<int>(static_cast<int64_t>(y) * frame->height / height);
        // At least one row, as for the columns below, so that count cannot be zero in the
        // division.
        const int sy1 = std::max(
            sy0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * frame->height / height));
        for (int x = 0; x < width; ++x, target += 3) {
            const int sx0 = columnStart[x];
            const int sx1 = std::max(sx0 + 1, columnStart[x + 1]);
            // 32 bits hold the sum of 16,843,009 pixels at 255; shrinking 8192 x 8192 to 16 x 16
            // needs only 262,144 a block.
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy) {
                const uint8_t* in =
                    frame->rgb.data() + (static_cast<size_t>(sy) * frame->width + sx0) * 3;
                for (int sx = sx0; sx < sx1; ++sx, in += 3) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
            const uint32_t count = static_cast<uint32_t>((sx1 - sx0) * (sy1 - sy0));
            // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
            for (int k = 0; k < 3; ++k)
                target[k] = static_cast<uint8_t>((sum[k] + count / 2) / count);
        }
    }
    // Set only now, because the loops above still index the old pixels by the old size.
    frame->width = width;
    frame->height = height;
    frame->rgb = std::move(out);
}

// Works in a local plan and fills *layout only on success; no frames, no columns or too large a
// sheet give false.
bool planSheet(const std::vector<Frame>& frames, int maxColumns, SheetLayout* layout) {
    if (frames.empty() || maxColumns < 1) return false;
    SheetLayout plan;
    for (const Frame& frame : frames) {
        plan.cellWidth = std::max(plan.cellWidth, frame.width);
        plan.cellHeight = std::max(plan.cellHeight, frame.height);
    }
    const int64_t count = static_cast<int64_t>(frames.size());
    // No more columns than frames, so two frames with four columns allowed make a sheet two cells
    // wide.
    plan.columns = static_cast<int>(std::min<int64_t>(count, maxColumns));
    // Rounds up: 10 frames in 4 columns give (10 + 3) / 4 = 3 rows, the last one partly filled.
    const int64_t rows = (count + plan.columns - 1) / plan.columns;
    const int64_t width = 2 * sheetMargin + static_cast<int64_t>(plan.columns) * plan.cellWidth +
                          static_cast<int64_t>(plan.columns - 1) * sheetGap;
    const int64_t height =
        2 * sheetMargin + rows * (plan.cellHeight + labelHeight) + (rows - 1) * sheetGap;
    // Each side is compared before the product, which is therefore formed only from sides already
    // within the limit. The later casts to int rely on this check.
    if (width > maxSheetPixels || height > maxSheetPixels || width * height > maxSheetPixels)
        return false;
    plan.rows = static_cast<int>(rows);
    plan.width = static_cast<int>(width);
    plan.height = static_cast<int>(height);
    *layout = plan;
    return true;
}

void composeSheet(const std::vector<Frame>& frames, const SheetLayout& layout,
                  std::vector<uint8_t>* rgb) {
    rgb->assign(static_cast<size_t>(layout.width) * layout.height * 3, 0);
    Canvas canvas{layout.width, layout.height, rgb->data()};
    fillRect(canvas, 0, 0, layout.width, layout.height, backgroundColour);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Fills row by row: with 4 columns, frame 5 lands in column 1 of row 1, both counted from
        // 0.
        const int column = static_cast<int>(i % layout.columns);
        const int row = static_cast<int>(i / layout.columns);
        const int left = sheetMargin + column * (layout.cellWidth + sheetGap);
        const int top = sheetMargin + row * (layout.cellHeight + labelHeight + sheetGap);
        fillRect(canvas, left, top, layout.cellWidth, layout.cellHeight, cellColour);
        // Centres a smaller frame in its cell; an odd leftover pixel goes to the right or the
        // bottom.
        copyFrame(canvas, frames[i], left + (layout.cellWidth - frames[i].width) / 2,
                  top + (layout.cellHeight - frames[i].height) / 2);
        // The label is centred in the strip of labelHeight below the cell and may be as wide as
        // the cell, so neighbouring labels do not meet.
        drawLabel(canvas, frames[i].label, left + layout.cellWidth / 2,
                  top + layout.cellHeight + (labelHeight - glyphHeight * labelScale) / 2,
                  layout.cellWidth);
    }
}
