// Reading back the screenshots the scripts take ("shot FILE.png"), for comparing screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShotPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// False when the file is not a PNG that can be read.
bool readShot(const std::string& path, ShotPixels& shot);
// True when both shots have the same size and the rectangle [left, right) x [top, bottom)
// holds the same pixels in both.
bool sameRect(const ShotPixels& a, const ShotPixels& b, int left, int top, int right, int bottom);

// A 24-bit BMP file (as the exports are written) read the same way; false for any other.
bool readBmp24(const std::string& path, ShotPixels& picture);
// The pixel reduced to the RGB565 value it was drawn from.
uint16_t rgb565Of(uint32_t rgb);
// A w x h 24-bit BMP whose every pixel differs from its neighbours: red by column, green by
// row, blue by both.
void writeGradientBmp(const std::string& hostPath, int w, int h);
