// The contact sheet: frames laid out left to right, top to bottom, in cells of one size, each
// frame scaled down (never up) and labelled with its name under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Frame {
    std::string label;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, row by row
};

struct SheetLayout {
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;  // the widest frame
    int cellHeight = 0; // the tallest frame, without its label
    int width = 0;
    int height = 0;
};

constexpr int sheetMargin = 8;  // around the whole sheet
constexpr int sheetGap = 8;     // between cells
constexpr int labelScale = 2;   // font pixels are 2 x 2
constexpr int labelHeight = 18; // the line under a frame: 14 pixels of text, 2 above and below
constexpr int maxSheetPixels = 1 << 28;

// A frame of width x height scaled so that its longer side is at most longest.
void scaledSize(int width, int height, int longest, int* scaledWidth, int* scaledHeight);
// The frame scaled so that its longer side is at most longest, each pixel the average of the
// pixels it covers; a frame that fits already is kept as it is.
void shrinkFrame(Frame* frame, int longest);

// The layout for the frames with at most maxColumns a row. False when there are no frames or
// the sheet would exceed maxSheetPixels.
bool planSheet(const std::vector<Frame>& frames, int maxColumns, SheetLayout* layout);

// Draws the sheet (layout.width x layout.height, 3 bytes a pixel) into *rgb, each frame
// centred in its cell.
void composeSheet(const std::vector<Frame>& frames, const SheetLayout& layout,
                  std::vector<uint8_t>* rgb);
