/*
 * Reads the display as packed RGB, three bytes per pixel, points a row table into that buffer and
 * has libpng write it to a file that is kept only if encoding and closing both succeed.
 */
#include "platform/screenshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/display/display_memory.h"

namespace {

// libpng reports errors by longjmp; this function holds no C++ objects, so nothing is
// skipped when it jumps. The caller owns the file and the rows.
bool encodePng(FILE* file, int width, int height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call on png jumps back here with setjmp nonzero, so this one
    // branch frees both structures for those failures too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writeScreenshotPng(const std::string& hostPath, int orientation) {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!readDisplayRgb(orientation, rgb, width, height) || width <= 0 || height <= 0) return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // The rows point into rgb, which must stay alive and unresized while encoding; at width 240,
    // row 2 starts at byte 1440.
    for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
    FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = encodePng(file, width, height, rows.data());
    // fclose stands first in the expression, so the file is closed even after a failed encode, and
    // a failed final flush counts as failure.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(hostPath.c_str());
    return ok;
}
