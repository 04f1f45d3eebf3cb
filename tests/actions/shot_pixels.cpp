/*
 * Reads PNG screenshots and 24-bit BMP files into one form, pixels of 0xRRGGBB with the top row
 * first, so that tests can compare a crop with the screen it came from. The readers return false
 * for a file they cannot open or accept and fill the picture only after their checks. A gradient
 * writer makes the test pictures, and rgb565Of reduces colours to the precision at which they are
 * compared.
 */
#include "shot_pixels.h"

#include <png.h>

#include <cstdio>

bool readShot(const std::string& path, ShotPixels& shot) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two read steps, so that libpng converts whatever the file holds to three
    // bytes per pixel. The buffer size below depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height);
    for (size_t i = 0; i < shot.rgb.size(); ++i)
        shot.rgb[i] =
            (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    return true;
}

// The right and bottom edges are exclusive. Pictures of different size or a rectangle reaching
// outside them count as different; an empty rectangle inside them counts as the same.
bool sameRect(const ShotPixels& a, const ShotPixels& b, int left, int top, int right, int bottom) {
    if (a.width != b.width || a.height != b.height || left < 0 || top < 0 || right > a.width ||
        bottom > a.height)
        return false;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

namespace {

// Each byte goes through uint8_t first, because a signed char of 0x80 or more would spread its
// sign over the higher bytes. The caller makes sure that four bytes are there.
uint32_t le32(const std::string& b, size_t at) {
    return uint32_t{static_cast<uint8_t>(b[at])} | uint32_t{static_cast<uint8_t>(b[at + 1])} << 8 |
           uint32_t{static_cast<uint8_t>(b[at + 2])} << 16 |
           uint32_t{static_cast<uint8_t>(b[at + 3])} << 24;
}

void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

bool readBmp24(const std::string& path, ShotPixels& picture) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string b;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) b.append(chunk, n);
    std::fclose(file);
    // The two BMP headers take 14 + 40 = 54 bytes, so this check covers all the fixed offsets read
    // below.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t offset = le32(b, 10);
    const int w = static_cast<int>(le32(b, 18));
    const int h = static_cast<int>(le32(b, 22));
    const int bits = static_cast<uint8_t>(b[28]) | static_cast<uint8_t>(b[29]) << 8;
    // A positive height means that the file stores the bottom row first, a negative one the top
    // row first.
    const bool bottomUp = h > 0;
    const int rows = bottomUp ? h : -h;
    if (bits != 24 || w <= 0 || rows <= 0 || w > 10000 || rows > 10000) return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 241 needs 723 bytes and takes 724.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    if (offset + stride * rows > b.size()) return false;
    picture.width = w;
    picture.height = rows;
    picture.rgb.assign(static_cast<size_t>(w) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        const size_t row = offset + stride * (bottomUp ? rows - 1 - y : y);
        for (int x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(b.data() + row + 3 * x);
            // The file stores blue, green, red; the picture wants red in the highest byte.
            picture.rgb[static_cast<size_t>(y) * w + x] =
                (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    return true;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue, so colours that differ only in the dropped
// bits become equal: 0x080000 and 0x0F0000 both give 0x0800.
uint16_t rgb565Of(uint32_t rgb) {
    return static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 |
                                 ((rgb >> 3) & 0x1F));
}

// One pixel to the side changes red by 11 and one row changes green by 7, modulo 256. Both steps
// outlast the reduction to 565, so a crop shifted by a single pixel shows up as different.
void writeGradientBmp(const std::string& hostPath, int w, int h) {
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::string b = "BM";
    put32(b, static_cast<uint32_t>(54 + stride * h));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(w));
    put32(b, static_cast<uint32_t>(h));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    b += std::string("\x01\x00\x18\x00", 4);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(stride * h));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    // The height written above is positive, so the last row goes first.
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            row.push_back(static_cast<char>((x * 5 + y * 3) & 0xFF)); // blue
            row.push_back(static_cast<char>((y * 7) & 0xFF));         // green
            row.push_back(static_cast<char>((x * 11) & 0xFF));        // red
        }
        // Fills the row with zeros up to the stride counted in the header sizes.
        row.resize(stride, 0);
        b += row;
    }
    std::FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(b.data(), 1, b.size(), file);
    std::fclose(file);
}
