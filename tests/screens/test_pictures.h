// Small picture files for the viewer's tests: plain 24-bit BMP files of one colour.
#pragma once

#include <cstdint>
#include <string>

// A w x h BMP of one colour (0xRRGGBB) at hostPath, folders made as needed.
void writeSolidBmp(const std::string& hostPath, int w, int h, uint32_t rgb);
